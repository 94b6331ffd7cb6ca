# Cross build for 32-bit Windows, tested under a 32-bit Wine. The
# compiler's default for i686 computes doubles on the x87 unit, whose
# wider registers round differently from double arithmetic; SSE2 rounds
# every step to double, as the 64-bit build does.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(mingw_wine_loaders wine)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
