# Cross build for 64-bit Windows with the mingw-w64 toolchain (POSIX
# threads variant, whose C++ runtime has std::thread and friends), run
# under Wine for the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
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

# ctest starts every test binary through Wine. The 64-bit loader is
# preferred: the "wine" launcher also works but complains on stderr when
# the 32-bit half is not installed.
find_program(zonefee_wine NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(zonefee_wine)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${zonefee_wine})
endif()
