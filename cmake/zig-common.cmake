# What the Zig toolchain files (zig-linux.cmake, zig-windows.cmake,
# zig-macos.cmake) share: Zig's clang, libc++ and C libraries for the
# target ZONEFEE_ZIG_TARGET, one of zonefee_zig_targets, which the
# including file sets with CMAKE_SYSTEM_NAME. The compiler is the pinned
# one that scripts/lib/zig.sh installs, unless ZONEFEE_ZIG names another.
#
# The try_compile projects read the toolchain file again, without the
# project's cache: they get the two settings passed on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZONEFEE_ZIG_TARGET ZONEFEE_ZIG)

list(GET zonefee_zig_targets 0 zonefee_zig_default_target)
set(ZONEFEE_ZIG_TARGET ${zonefee_zig_default_target} CACHE STRING "Zig's name of the target")
set_property(CACHE ZONEFEE_ZIG_TARGET PROPERTY STRINGS ${zonefee_zig_targets})
if(NOT ZONEFEE_ZIG_TARGET IN_LIST zonefee_zig_targets)
    message(FATAL_ERROR "ZONEFEE_ZIG_TARGET is '${ZONEFEE_ZIG_TARGET}', not one of: ${zonefee_zig_targets}")
endif()
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${ZONEFEE_ZIG_TARGET})

if(NOT ZONEFEE_ZIG)
    execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/lib/zig.sh
        OUTPUT_VARIABLE zonefee_zig_found OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE zonefee_zig_status)
    if(NOT zonefee_zig_status EQUAL 0)
        message(FATAL_ERROR "scripts/lib/zig.sh could not install Zig (status ${zonefee_zig_status})")
    endif()
    set(ZONEFEE_ZIG ${zonefee_zig_found} CACHE FILEPATH "The Zig compiler")
endif()
get_filename_component(zonefee_zig_lib ${ZONEFEE_ZIG} DIRECTORY)
set(zonefee_zig_lib ${zonefee_zig_lib}/lib)

# CMake wants one program for each tool, and Zig's are subcommands: a
# wrapper each, written into the build tree. The compilers' wrappers then
# run zonefee_zig_after_link, if the including file set it, on each
# program they link (the file after -o, when it ends in .exe).
set(zonefee_zig_tools ${CMAKE_BINARY_DIR}/zig-tools)
foreach(zonefee_zig_tool cc c++ ar ranlib)
    set(zonefee_zig_script "#!/bin/sh\n")
    if(zonefee_zig_tool MATCHES "^c")
        string(APPEND zonefee_zig_script "'${ZONEFEE_ZIG}' ${zonefee_zig_tool} -target ${ZONEFEE_ZIG_TARGET} \"$@\" || exit\n")
        if(zonefee_zig_after_link)
            string(APPEND zonefee_zig_script [[
output="" previous=""
for argument; do
    [ "$previous" != -o ] || output=$argument
    previous=$argument
done
case "$output" in
*.exe) exec ]] "'${zonefee_zig_after_link}' \"$output\" ;;\nesac\n")
        endif()
    else()
        string(APPEND zonefee_zig_script "exec '${ZONEFEE_ZIG}' ${zonefee_zig_tool} \"$@\"\n")
    endif()
    file(CONFIGURE OUTPUT ${zonefee_zig_tools}/zig-${zonefee_zig_tool} CONTENT "${zonefee_zig_script}" @ONLY)
    file(CHMOD ${zonefee_zig_tools}/zig-${zonefee_zig_tool}
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CMAKE_C_COMPILER ${zonefee_zig_tools}/zig-cc)
set(CMAKE_CXX_COMPILER ${zonefee_zig_tools}/zig-c++)
set(CMAKE_AR ${zonefee_zig_tools}/zig-ar CACHE FILEPATH "Zig's archiver")
set(CMAKE_RANLIB ${zonefee_zig_tools}/zig-ranlib CACHE FILEPATH "Zig's ranlib")

# cmake/packaging.cmake asks, for what Zig's linker does otherwise.
set(zonefee_zig ON)

# Zig's LTO loses the dllimport of _create_locale on Windows and has none
# for Mach-O; one setting for all its targets.
set(ZONEFEE_IPO OFF CACHE BOOL "Optimise across translation units in Release")

# Headers, libraries and packages from Zig alone, never the host's (the
# host's GoogleTest is built for glibc); programs from the host.
set(CMAKE_FIND_ROOT_PATH ${zonefee_zig_lib})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
