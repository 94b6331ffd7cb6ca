# Cross build for 64-bit Windows, tested under a 64-bit Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw_wine_loaders wine64 wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
