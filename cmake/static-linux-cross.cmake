# Static cross build for Linux on CMAKE_SYSTEM_PROCESSOR (set by the file
# that includes this one) with Debian's g++-PROCESSOR-linux-gnu, run under
# qemu-user for the tests.
set(CMAKE_SYSTEM_NAME Linux)

set(cross_triplet ${CMAKE_SYSTEM_PROCESSOR}-linux-gnu)
set(CMAKE_C_COMPILER ${cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${cross_triplet}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${cross_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static, so that the emulator needs no target libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(zonefee_qemu NAMES qemu-${CMAKE_SYSTEM_PROCESSOR} qemu-${CMAKE_SYSTEM_PROCESSOR}-static
    NO_CMAKE_FIND_ROOT_PATH)
if(zonefee_qemu)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${zonefee_qemu})
endif()
