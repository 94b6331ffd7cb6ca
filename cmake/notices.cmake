# The other projects whose code the program holds, for cmake/packaging.cmake:
# which ones each kind of build links in, their versions and their licence
# notices, all taken at configure time from the toolchain that links them,
# never written here by hand:
# - Debian's toolchains: the package that holds the library the compiler
#   links (-print-file-name), its version and source (dpkg-query), and its
#   copyright file;
# - Zig's: the version files and licence files of the libraries it bundles.
# A build linked to the system's shared C and C++ libraries holds none; its
# list says so. The start files (crt1.o and the like) that every program
# gets go unlisted: their licences, glibc's exception for them and GCC's
# Runtime Library Exception, ask for no notice.
#
# Sets zonefee_notices, the notices file (a list, then each notice in
# full), and, for a static .deb, zonefee_deb_copyright (Debian's copyright
# file with the list and the notices) and zonefee_deb_built_using. Each
# entry of the list is one line, "- NAME | VERSION | SPDX licence", which
# the packages' checks read.

# The kind of build decides which projects are linked in; a new library
# linked statically needs a row here, which the packages' checks hold to
# the link map.
get_target_property(zonefee_notices_link_options zonefee LINK_OPTIONS)
set(zonefee_bundled "")
if(zonefee_zig AND WIN32)
    # The link takes memcpy from Zig's compiler_rt, which is one object.
    set(zonefee_bundled zig-mingw-w64 libcxx libcxxabi libunwind compiler-rt)
elseif(zonefee_zig AND APPLE)
    # The program loads libSystem alone (scripts/test-macos): the C++
    # library is inside it. No package is made, and no link map read.
    set(zonefee_bundled libcxx libcxxabi)
elseif(zonefee_zig)
    set(zonefee_bundled musl libcxx libcxxabi libunwind)
    # The long double of aarch64 is 128 bits wide, in software: musl's
    # conversions of it come from Zig's compiler_rt.
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
        list(APPEND zonefee_bundled compiler-rt)
    endif()
elseif(MINGW)
    set(zonefee_bundled mingw-w64 winpthreads gcc-runtime)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND "-static" IN_LIST zonefee_notices_link_options)
    set(zonefee_bundled glibc gcc-runtime)
endif()

# Each project: its name, SPDX licence, and where its version and notice
# come from. The SPDX identifier is the project's own licence; the notice
# in full names every other licence of its parts.
set(zonefee_project_glibc_name glibc)
set(zonefee_project_glibc_spdx LGPL-2.1-or-later)
set(zonefee_project_glibc_debian_file libc.a)
set(zonefee_project_gcc-runtime_name "GCC's runtime libraries")
set(zonefee_project_gcc-runtime_spdx "GPL-3.0-or-later WITH GCC-exception-3.1")
set(zonefee_project_gcc-runtime_debian_file libstdc++.a)
set(zonefee_project_mingw-w64_name "mingw-w64 runtime")
set(zonefee_project_mingw-w64_spdx ZPL-2.1)
set(zonefee_project_mingw-w64_debian_file libmingwex.a)
set(zonefee_project_winpthreads_name winpthreads)
set(zonefee_project_winpthreads_spdx "MIT AND BSD-3-Clause")
set(zonefee_project_winpthreads_debian_file libwinpthread.a)
# Zig's, by the files of its folder. libc++abi and libunwind come with
# libc++ from one release of LLVM and have no version file of their own;
# compiler_rt is part of Zig itself, under Zig's licence.
set(zonefee_project_musl_name musl)
set(zonefee_project_musl_spdx MIT)
set(zonefee_project_musl_zig_version "libc/musl/src/internal/version.h:#define VERSION \"([^\"]+)\"")
set(zonefee_project_musl_zig_notice lib/libc/musl/COPYRIGHT)
set(zonefee_project_zig-mingw-w64_name "mingw-w64 runtime")
set(zonefee_project_zig-mingw-w64_spdx ZPL-2.1)
set(zonefee_project_zig-mingw-w64_zig_version mingw)
set(zonefee_project_zig-mingw-w64_zig_notice lib/libc/mingw/COPYING)
foreach(zonefee_llvm_library libcxx libcxxabi libunwind)
    set(zonefee_project_${zonefee_llvm_library}_spdx "Apache-2.0 WITH LLVM-exception")
    set(zonefee_project_${zonefee_llvm_library}_zig_version llvm)
    set(zonefee_project_${zonefee_llvm_library}_zig_notice lib/${zonefee_llvm_library}/LICENSE.TXT)
endforeach()
set(zonefee_project_compiler-rt_name "Zig's compiler_rt")
set(zonefee_project_compiler-rt_spdx MIT)
set(zonefee_project_compiler-rt_zig_version zig)
set(zonefee_project_compiler-rt_zig_notice LICENSE)
set(zonefee_project_libcxx_name libc++)
set(zonefee_project_libcxxabi_name libc++abi)
set(zonefee_project_libunwind_name libunwind)

# The version of a library in Zig's lib folder.
function(zonefee_zig_library_version out how)
    if(how STREQUAL "zig")
        set(zonefee_bundled_version ${zonefee_zig_version})
    elseif(how STREQUAL "llvm")
        # libc++'s _LIBCPP_VERSION 160001 is LLVM 16.0.1.
        file(STRINGS ${zonefee_zig_lib}/libcxx/include/__config zonefee_line REGEX "define _LIBCPP_VERSION [0-9]+$")
        string(REGEX REPLACE ".* ([0-9]+)$" "\\1" zonefee_number "${zonefee_line}")
        math(EXPR zonefee_major "${zonefee_number} / 10000")
        math(EXPR zonefee_minor "${zonefee_number} / 100 % 100")
        math(EXPR zonefee_patch "${zonefee_number} % 100")
        set(zonefee_bundled_version ${zonefee_major}.${zonefee_minor}.${zonefee_patch})
    elseif(how STREQUAL "mingw")
        set(zonefee_bundled_version "")
        foreach(zonefee_part MAJOR MINOR BUGFIX)
            file(STRINGS ${zonefee_zig_lib}/libc/include/any-windows-any/_mingw_mac.h zonefee_line
                REGEX "^#define __MINGW64_VERSION_${zonefee_part} [0-9]+$")
            string(REGEX REPLACE ".* " "" zonefee_number "${zonefee_line}")
            list(APPEND zonefee_bundled_version ${zonefee_number})
        endforeach()
        list(JOIN zonefee_bundled_version . zonefee_bundled_version)
    else()
        string(REGEX MATCH "^([^:]+):(.*)$" zonefee_match "${how}")
        set(zonefee_pattern "${CMAKE_MATCH_2}")
        file(STRINGS ${zonefee_zig_lib}/${CMAKE_MATCH_1} zonefee_line REGEX "${zonefee_pattern}")
        string(REGEX REPLACE "${zonefee_pattern}" "\\1" zonefee_bundled_version "${zonefee_line}")
    endif()
    if(NOT zonefee_bundled_version MATCHES "^[0-9]+(\\.[0-9]+)+$")
        message(FATAL_ERROR "No version in Zig's ${how}: '${zonefee_bundled_version}'")
    endif()
    set(${out} ${zonefee_bundled_version} PARENT_SCOPE)
endfunction()

# The Debian package that holds the file the compiler links as NAME; sets
# OUT_package, OUT_version, OUT_source (name and version, for Built-Using)
# and OUT_copyright.
function(zonefee_debian_library out name)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
        OUTPUT_VARIABLE zonefee_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${zonefee_path}")
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} links no ${name}, whose notice the packages carry")
    endif()
    file(REAL_PATH ${zonefee_path} zonefee_path)
    find_program(ZONEFEE_DPKG_QUERY dpkg-query)
    if(NOT ZONEFEE_DPKG_QUERY)
        message(FATAL_ERROR "dpkg-query is needed to name the Debian package of ${zonefee_path}, "
                            "whose version and copyright file the packages carry")
    endif()
    execute_process(COMMAND ${ZONEFEE_DPKG_QUERY} -S ${zonefee_path}
        OUTPUT_VARIABLE zonefee_owner RESULT_VARIABLE zonefee_status ERROR_QUIET)
    # "libc6-dev:amd64: /usr/lib/x86_64-linux-gnu/libc.a"
    if(NOT zonefee_status EQUAL 0 OR NOT zonefee_owner MATCHES "^([^:, ]+)[^ ]*: ")
        message(FATAL_ERROR "No Debian package holds ${zonefee_path}")
    endif()
    set(zonefee_package ${CMAKE_MATCH_1})
    execute_process(COMMAND ${ZONEFEE_DPKG_QUERY} -W -f=\${Version}|\${source:Package}|\${source:Version}
        ${zonefee_package}
        OUTPUT_VARIABLE zonefee_fields RESULT_VARIABLE zonefee_status)
    string(REPLACE "|" ";" zonefee_fields "${zonefee_fields}")
    list(GET zonefee_fields 0 zonefee_bundled_version)
    list(GET zonefee_fields 1 zonefee_source)
    list(GET zonefee_fields 2 zonefee_source_version)
    set(zonefee_copyright /usr/share/doc/${zonefee_package}/copyright)
    if(NOT EXISTS ${zonefee_copyright})
        message(FATAL_ERROR "${zonefee_package} has no ${zonefee_copyright}")
    endif()
    set(${out}_package ${zonefee_package} PARENT_SCOPE)
    set(${out}_version ${zonefee_bundled_version} PARENT_SCOPE)
    set(${out}_source "${zonefee_source} (= ${zonefee_source_version})" PARENT_SCOPE)
    set(${out}_copyright ${zonefee_copyright} PARENT_SCOPE)
endfunction()

# Written as is (the texts hold @ and $ signs), and only when changed, so
# that what is made from them is not made again.
function(zonefee_write_if_changed file content)
    file(WRITE ${file}.new "${content}")
    configure_file(${file}.new ${file} COPYONLY)
endfunction()

if(zonefee_zig AND zonefee_bundled)
    execute_process(COMMAND ${ZONEFEE_ZIG} version OUTPUT_VARIABLE zonefee_zig_version
        OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

# What every package says, and its notices; each notice opens with a line
# "==== NAME VERSION: where it comes from".
if(WIN32)
    set(zonefee_notices_program zonefee.exe)
else()
    set(zonefee_notices_program zonefee)
endif()
set(zonefee_notices_list "")
set(zonefee_notices_texts "")
set(zonefee_deb_built_using "")
set(zonefee_deb_licences "")
set(zonefee_glibc_source "")
foreach(zonefee_key IN LISTS zonefee_bundled)
    set(zonefee_name ${zonefee_project_${zonefee_key}_name})
    if(DEFINED zonefee_project_${zonefee_key}_debian_file)
        zonefee_debian_library(zonefee_found ${zonefee_project_${zonefee_key}_debian_file})
        set(zonefee_bundled_version ${zonefee_found_version})
        set(zonefee_origin "Debian's ${zonefee_found_package} ${zonefee_bundled_version}, ${zonefee_found_copyright}")
        set(zonefee_notice_file ${zonefee_found_copyright})
        list(APPEND zonefee_deb_built_using "${zonefee_found_source}")
        if(zonefee_key STREQUAL "glibc")
            set(zonefee_glibc_source "${zonefee_found_source}")
        endif()
    else()
        zonefee_zig_library_version(zonefee_bundled_version ${zonefee_project_${zonefee_key}_zig_version})
        set(zonefee_notice_file ${zonefee_zig_lib}/../${zonefee_project_${zonefee_key}_zig_notice})
        set(zonefee_origin "${zonefee_project_${zonefee_key}_zig_notice} of Zig ${zonefee_zig_version}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${zonefee_notice_file})
    file(READ ${zonefee_notice_file} zonefee_text)
    string(APPEND zonefee_notices_list "- ${zonefee_name} | ${zonefee_bundled_version} | ${zonefee_project_${zonefee_key}_spdx}\n")
    string(APPEND zonefee_notices_texts "\n==== ${zonefee_name} ${zonefee_bundled_version}: ${zonefee_origin}\n\n${zonefee_text}")
    # Debian's copyright format: the text indented, an empty line as " .".
    string(REGEX REPLACE "\n$" "" zonefee_text "${zonefee_text}")
    string(REPLACE "\n" "\n " zonefee_text "${zonefee_text}")
    string(REGEX REPLACE "\n [ \t]*\n" "\n .\n" zonefee_text "${zonefee_text}")
    string(REGEX REPLACE "\n [ \t]*\n" "\n .\n" zonefee_text "${zonefee_text}")
    string(REGEX REPLACE "\n [ \t]*$" "\n ." zonefee_text "${zonefee_text}")
    string(APPEND zonefee_deb_licences "\nLicense: ${zonefee_key}-${zonefee_bundled_version}\n ${zonefee_name} ${zonefee_bundled_version}: ${zonefee_origin}\n .\n ${zonefee_text}\n")
endforeach()
list(REMOVE_DUPLICATES zonefee_deb_built_using)
list(JOIN zonefee_deb_built_using ", " zonefee_deb_built_using)

# glibc's LGPL lets whoever has the program change glibc and link the
# program anew with it: zonefee's own source, of this very version, is what
# that link needs.
set(zonefee_notices_relink "")
if(zonefee_glibc_source)
    set(zonefee_notices_relink "
glibc's licence lets you change glibc and link the program anew with your
glibc. zonefee's corresponding source, from which the program is built
and linked, is the source tarball of the same version, ${zonefee_dist_name}.tar.gz;
glibc's is Debian's source package ${zonefee_glibc_source}.
")
endif()

set(zonefee_notices_list_head "Bundled projects (name | version | SPDX licence):\n\n")
if(zonefee_bundled)
    set(zonefee_notices_head "\
Besides its own code (LICENSE), ${zonefee_notices_program} holds code of the projects
below, linked in statically. Each comes under its own licence, whose
notice follows in full.

${zonefee_notices_list_head}${zonefee_notices_list}${zonefee_notices_relink}")
    set(zonefee_deb_head "\
Besides its own code (Expat, below), zonefee holds code of the projects
below, linked in statically from the Debian packages that built it, whose
sources Built-Using names. Each comes under its own licence: the copyright
file of each package follows zonefee's own.

${zonefee_notices_list_head}${zonefee_notices_list}${zonefee_notices_relink}")
else()
    set(zonefee_notices_head "${zonefee_notices_list_head}\
- none: the program zonefee is built from zonefee's own sources alone and
  linked to the system's shared C and C++ libraries.
")
endif()
set(zonefee_notices_content "zonefee ${zonefee_version}: the other projects in the program\n\n${zonefee_notices_head}${zonefee_notices_texts}")
if(WIN32)
    set(zonefee_notices ${zonefee_generated_dir}/NOTICES.txt)
    string(REPLACE "\n" "\r\n" zonefee_notices_content "${zonefee_notices_content}")
else()
    set(zonefee_notices ${zonefee_generated_dir}/NOTICES)
endif()
zonefee_write_if_changed(${zonefee_notices} "${zonefee_notices_content}")

# A static .deb's copyright file: the recipe's, whose header then names the
# projects, followed by their copyright files as licence paragraphs.
set(zonefee_deb_copyright ${zonefee_packaging_dir}/debian/copyright)
if(zonefee_bundled AND NOT WIN32)
    file(READ ${zonefee_packaging_dir}/debian/copyright zonefee_copyright)
    string(REPLACE "\n" "\n " zonefee_deb_head "${zonefee_deb_head}")
    string(REGEX REPLACE "\n \n" "\n .\n" zonefee_deb_head "${zonefee_deb_head}")
    string(REGEX REPLACE "\n \n" "\n .\n" zonefee_deb_head "${zonefee_deb_head}")
    string(REGEX REPLACE "\n $" "" zonefee_deb_head "${zonefee_deb_head}")
    string(REGEX REPLACE "\nComment:[^\n]*(\n [^\n]*)*" "\nComment: ${zonefee_deb_head}" zonefee_copyright "${zonefee_copyright}")
    set(zonefee_deb_copyright ${zonefee_generated_dir}/copyright)
    zonefee_write_if_changed(${zonefee_deb_copyright} "${zonefee_copyright}${zonefee_deb_licences}")
endif()
