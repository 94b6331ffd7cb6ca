# Cross build for Windows on CMAKE_SYSTEM_PROCESSOR (set by the file that
# includes this one) with the mingw-w64 toolchain (POSIX threads variant,
# whose C++ runtime has std::thread and friends), run under Wine for the
# tests.
set(CMAKE_SYSTEM_NAME Windows)

set(mingw_triplet ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

# Look for headers and libraries only in the target's root, never among
# the host's packages; programs (generators, scripts) come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest starts every test binary through Wine, with the loader of the
# target's width (mingw_wine_loaders, set by the including file): the
# "wine" launcher also works but complains on stderr when the 32-bit half
# is not installed.
find_program(zonefee_wine NAMES ${mingw_wine_loaders} PATHS /usr/lib/wine NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_program(zonefee_wine NAMES ${mingw_wine_loaders} NO_CMAKE_FIND_ROOT_PATH)
if(zonefee_wine)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${zonefee_wine})
endif()
