# Cross build for Linux with Debian's g++-TRIPLET, for one target of
# linux-cross-targets.txt beside this file:
#   cmake -S . -B build-riscv64 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-cross.cmake \
#       -DZONEFEE_CROSS_TARGET=riscv64
# Static by default, so that qemu-user needs no target libraries and the
# package no dependencies; -DZONEFEE_CROSS_STATIC=OFF links the C and C++
# libraries dynamically, and qemu then finds them with
# QEMU_LD_PREFIX=/usr/TRIPLET.
set(CMAKE_SYSTEM_NAME Linux)
if(NOT DEFINED ZONEFEE_CROSS_STATIC)
    set(ZONEFEE_CROSS_STATIC ON)
endif()
# The test projects of try_compile read this file again without the
# project's cache; they get the choice through the environment.
foreach(zonefee_cross_setting ZONEFEE_CROSS_TARGET ZONEFEE_CROSS_STATIC)
    if(DEFINED CACHE{${zonefee_cross_setting}})
        set(ENV{${zonefee_cross_setting}} ${${zonefee_cross_setting}})
    elseif(DEFINED ENV{${zonefee_cross_setting}})
        set(${zonefee_cross_setting} $ENV{${zonefee_cross_setting}})
    endif()
endforeach()

file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/linux-cross-targets.txt zonefee_cross_rows
    REGEX "^${ZONEFEE_CROSS_TARGET} +\\|")
if(NOT ZONEFEE_CROSS_TARGET OR NOT zonefee_cross_rows)
    message(FATAL_ERROR "ZONEFEE_CROSS_TARGET is '${ZONEFEE_CROSS_TARGET}', "
                        "not one of the targets in ${CMAKE_CURRENT_LIST_DIR}/linux-cross-targets.txt")
endif()
string(REPLACE "|" ";" zonefee_cross_fields "${zonefee_cross_rows}")
list(TRANSFORM zonefee_cross_fields STRIP)
list(GET zonefee_cross_fields 1 zonefee_cross_triplet)
list(GET zonefee_cross_fields 2 zonefee_cross_qemu)
# The packages' architectures, for cmake/packaging.cmake.
list(GET zonefee_cross_fields 4 zonefee_debian_arch)
list(GET zonefee_cross_fields 5 zonefee_rpm_arch)
list(GET zonefee_cross_fields 6 zonefee_cross_flags)

string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${zonefee_cross_triplet})
set(CMAKE_C_COMPILER ${zonefee_cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${zonefee_cross_triplet}-g++)
set(CMAKE_C_FLAGS_INIT "${zonefee_cross_flags}")
set(CMAKE_CXX_FLAGS_INIT "${zonefee_cross_flags}")

set(CMAKE_FIND_ROOT_PATH /usr/${zonefee_cross_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(zonefee_qemu NAMES qemu-${zonefee_cross_qemu} qemu-${zonefee_cross_qemu}-static
    NO_CMAKE_FIND_ROOT_PATH)
if(zonefee_qemu)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${zonefee_qemu})
endif()
