# What a user gets: the install rules, the Windows resources, and the
# packages (`cpack -G DEB` or `cpack -G RPM` on Linux, `cpack -G ZIP` for
# Windows). The version comes from project() alone.
include(GNUInstallDirs)

set(zonefee_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(zonefee_generated_dir ${PROJECT_BINARY_DIR}/packaging)
set(zonefee_maintainer "zonefee maintainers <zonefee@example.org>"
    CACHE STRING "Maintainer named in the Debian package and packager in the RPM")

# LICENSE is the one copy of the licence: its copyright line goes into the
# exe's version information, its text into the Debian copyright file.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE zonefee_license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" zonefee_copyright "${zonefee_license}")
set(zonefee_copyright_holders ${CMAKE_MATCH_1})
string(FIND "${zonefee_license}" "Permission is hereby granted" zonefee_license_terms)
string(SUBSTRING "${zonefee_license}" ${zonefee_license_terms} -1 zonefee_expat_text)
# Continuation lines in a Debian control-style field: each indented by one
# space, an empty line written as " .".
string(STRIP "${zonefee_expat_text}" zonefee_expat_text)
string(REPLACE "\n\n" "\n.\n" zonefee_expat_text "${zonefee_expat_text}")
string(REPLACE "\n" "\n " zonefee_expat_text " ${zonefee_expat_text}")

# The release date as the manual page (YYYY-MM-DD) and the changelog
# (as `date -R` writes it; the weekday by Sakamoto's method) want it.
if(NOT ZONEFEE_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "ZONEFEE_RELEASE_DATE is not YYYY-MM-DD: ${ZONEFEE_RELEASE_DATE}")
endif()
set(zonefee_day_text ${CMAKE_MATCH_3})
math(EXPR zonefee_year "${CMAKE_MATCH_1}")
math(EXPR zonefee_month "1${CMAKE_MATCH_2} - 100")
math(EXPR zonefee_day "1${CMAKE_MATCH_3} - 100")
set(zonefee_month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
set(zonefee_month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(zonefee_weekday_names Sun Mon Tue Wed Thu Fri Sat)
math(EXPR zonefee_month_index "${zonefee_month} - 1")
list(GET zonefee_month_offsets ${zonefee_month_index} zonefee_month_offset)
list(GET zonefee_month_names ${zonefee_month_index} zonefee_month_name)
set(zonefee_weekday_year ${zonefee_year})
if(zonefee_month LESS 3)
    math(EXPR zonefee_weekday_year "${zonefee_year} - 1")
endif()
math(EXPR zonefee_weekday "(${zonefee_weekday_year} + ${zonefee_weekday_year} / 4 - ${zonefee_weekday_year} / 100 \
    + ${zonefee_weekday_year} / 400 + ${zonefee_month_offset} + ${zonefee_day}) % 7")
list(GET zonefee_weekday_names ${zonefee_weekday} zonefee_weekday_name)
set(zonefee_release_date_rfc2822
    "${zonefee_weekday_name}, ${zonefee_day_text} ${zonefee_month_name} ${zonefee_year} 00:00:00 +0000")

if(WIN32)
    # The one place that tells the Windows builds apart: the packages'
    # names, README.txt, the manifest's processor and the installer's.
    # wixl writes no .msi for ARM64: that build's package is the .zip.
    set(zonefee_windows_processor "")
    set(zonefee_windows_installer msi)
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
        set(zonefee_windows_arch winarm64)
        set(zonefee_windows_build ARM64)
        set(zonefee_windows_processor " It runs on Windows 11 on ARM.")
        set(zonefee_windows_installer zip)
        set(zonefee_manifest_arch arm64)
    elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(zonefee_windows_arch win32)
        set(zonefee_windows_build 32-bit)
        # Built for SSE2 (cmake/mingw-w64-i686.cmake says why).
        set(zonefee_windows_processor " It needs a processor with SSE2.")
        set(zonefee_manifest_arch x86)
        set(zonefee_msi_arch x86)
        set(zonefee_msi_program_files ProgramFilesFolder)
        set(zonefee_msi_win64 no)
    else()
        set(zonefee_windows_arch win64)
        set(zonefee_windows_build 64-bit)
        set(zonefee_manifest_arch amd64)
        set(zonefee_msi_arch x64)
        set(zonefee_msi_program_files ProgramFiles64Folder)
        set(zonefee_msi_win64 yes)
    endif()

    # Version information and the manifest are compiled into the exe.
    enable_language(RC)
    set(zonefee_version_quad ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
    set(zonefee_manifest ${zonefee_generated_dir}/zonefee.exe.manifest)
    configure_file(${zonefee_packaging_dir}/windows/zonefee.exe.manifest ${zonefee_manifest} @ONLY)
    configure_file(${zonefee_packaging_dir}/windows/zonefee.rc.in ${zonefee_generated_dir}/zonefee.rc @ONLY)
    target_sources(zonefee PRIVATE ${zonefee_generated_dir}/zonefee.rc)
    # The linker would stamp the build time into the header: two builds of
    # one commit must give the same bytes. Stripped at the link (-s), since
    # a strip afterwards writes its own time there, which is why cpack's
    # strip is off for Windows below. Zig's linker takes no
    # --no-insert-timestamp: cmake/zig-windows.cmake clears the stamp.
    target_link_options(zonefee PRIVATE -s $<$<NOT:$<BOOL:${zonefee_zig}>>:-Wl,--no-insert-timestamp>)
    set_source_files_properties(${zonefee_generated_dir}/zonefee.rc TARGET_DIRECTORY zonefee PROPERTIES OBJECT_DEPENDS ${zonefee_manifest})

    # The packages' names end in it, and the README names them.
    set(CPACK_SYSTEM_NAME ${zonefee_windows_arch})
    # A Windows user unpacks one folder: the program and how to run it.
    file(READ ${zonefee_packaging_dir}/windows/installing-${zonefee_windows_installer}.txt.in
        zonefee_windows_installing)
    string(CONFIGURE "${zonefee_windows_installing}" zonefee_windows_installing @ONLY)
    string(STRIP "${zonefee_windows_installing}" zonefee_windows_installing)
    # NEWLINE_STYLE below ends the template's lines, not those inside a value.
    string(REPLACE "\n" "\r\n" zonefee_windows_installing "${zonefee_windows_installing}")
    configure_file(${zonefee_packaging_dir}/windows/README.txt.in ${zonefee_generated_dir}/README.txt
        @ONLY NEWLINE_STYLE CRLF)
    set(zonefee_license_txt ${zonefee_generated_dir}/LICENSE.txt)
    configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${zonefee_license_txt} @ONLY NEWLINE_STYLE CRLF)
    install(TARGETS zonefee RUNTIME DESTINATION .)
    install(FILES ${zonefee_generated_dir}/README.txt ${zonefee_license_txt} DESTINATION .)

    set(CPACK_GENERATOR ZIP)
    set(CPACK_STRIP_FILES OFF)

    # The installer: `cmake --build BUILD --target msi`, with wixl. The
    # UpgradeCode stays for good, one for both architectures; the product
    # code is one per version and architecture, so that a package replaces
    # an installed one of a lower or the same version, and the component
    # code one per architecture and set of resources (the program's files
    # and its shortcut).
    set(zonefee_msi_upgrade_code DF6A2445-40A7-4DF5-9415-16EF71CDC72D)
    string(UUID zonefee_msi_product_code NAMESPACE ${zonefee_msi_upgrade_code}
        NAME "product ${PROJECT_VERSION} ${zonefee_msi_arch}" TYPE SHA1 UPPER)
    string(UUID zonefee_msi_program_guid NAMESPACE ${zonefee_msi_upgrade_code}
        NAME "component program and shortcut ${zonefee_msi_arch}" TYPE SHA1 UPPER)
    math(EXPR zonefee_msi_next_patch "${PROJECT_VERSION_PATCH} + 1")
    set(zonefee_msi_next_version ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${zonefee_msi_next_patch})
    set(zonefee_wxs ${zonefee_generated_dir}/zonefee.wxs)
    configure_file(${zonefee_packaging_dir}/windows/zonefee.wxs.in ${zonefee_wxs} @ONLY)
    set(zonefee_msi ${PROJECT_BINARY_DIR}/zonefee-${PROJECT_VERSION}-${zonefee_windows_arch}.msi)
    find_program(ZONEFEE_WIXL wixl DOC "wixl from msitools, which builds the .msi")
    if(NOT zonefee_windows_installer STREQUAL "msi")
        add_custom_target(msi
            COMMAND ${CMAKE_COMMAND} -E echo "wixl writes no .msi for ${zonefee_windows_build}: the .zip is the package"
            COMMAND ${CMAKE_COMMAND} -E false
            VERBATIM)
    elseif(ZONEFEE_WIXL)
        # wixl takes only relative paths for the files, from its working
        # directory: the build's top, where zonefee.exe is built.
        get_filename_component(zonefee_msi_name ${zonefee_msi} NAME)
        file(RELATIVE_PATH zonefee_msi_readme ${PROJECT_BINARY_DIR} ${zonefee_generated_dir}/README.txt)
        file(RELATIVE_PATH zonefee_msi_license ${PROJECT_BINARY_DIR} ${zonefee_license_txt})
        add_custom_command(OUTPUT ${zonefee_msi} ${zonefee_msi}.sha256
            COMMAND ${CMAKE_COMMAND} -D WIXL=${ZONEFEE_WIXL} -D ARCH=${zonefee_msi_arch}
                -D OUTPUT=${zonefee_msi_name} -D WXS=${zonefee_wxs}
                -D PROGRAM=$<TARGET_FILE_NAME:zonefee>
                -D README=${zonefee_msi_readme}
                -D LICENSE=${zonefee_msi_license}
                -P ${PROJECT_SOURCE_DIR}/cmake/wixl.cmake
            COMMAND ${CMAKE_COMMAND} -E sha256sum ${zonefee_msi_name} > ${zonefee_msi_name}.sha256
            DEPENDS zonefee ${zonefee_wxs} ${zonefee_generated_dir}/README.txt ${zonefee_license_txt}
                ${PROJECT_SOURCE_DIR}/cmake/wixl.cmake
            WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
            VERBATIM)
        add_custom_target(msi DEPENDS ${zonefee_msi})
    else()
        add_custom_target(msi
            COMMAND ${CMAKE_COMMAND} -E echo "wixl (Debian's package wixl, of msitools) is needed for the .msi"
            COMMAND ${CMAKE_COMMAND} -E false
            VERBATIM)
    endif()
else()
    install(TARGETS zonefee RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

    # An opt-in command interpreter for COMSPEC, off PATH: with COMSPEC
    # unset nothing changes, and nothing is named after the Windows one.
    install(PROGRAMS ${zonefee_packaging_dir}/linux/interpreter
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/zonefee)
    # What it falls back on without a desktop calculator or an editor set.
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bc, sensible-utils")

    # Debian wants manual pages compressed, without a name or a time stamp
    # in the gzip header, so that the package stays reproducible.
    configure_file(${zonefee_packaging_dir}/zonefee.1.in ${zonefee_generated_dir}/zonefee.1 @ONLY)
    set(zonefee_man_page ${zonefee_generated_dir}/zonefee.1.gz)
    add_custom_command(OUTPUT ${zonefee_man_page}
        COMMAND gzip -9 -n -c zonefee.1 > zonefee.1.gz
        DEPENDS ${zonefee_generated_dir}/zonefee.1
        WORKING_DIRECTORY ${zonefee_generated_dir}
        VERBATIM)
    add_custom_target(zonefee_man_page ALL DEPENDS ${zonefee_man_page})
    install(FILES ${zonefee_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

    set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${zonefee_maintainer})
    set(zonefee_changelog ${zonefee_generated_dir}/changelog)
    configure_file(${zonefee_packaging_dir}/debian/changelog.in ${zonefee_changelog} @ONLY)
    add_custom_command(OUTPUT ${zonefee_changelog}.gz
        COMMAND gzip -9 -n -c changelog > changelog.gz
        DEPENDS ${zonefee_changelog}
        WORKING_DIRECTORY ${zonefee_generated_dir}
        VERBATIM)
    add_custom_target(zonefee_changelog ALL DEPENDS ${zonefee_changelog}.gz)
    set(zonefee_debian_copyright ${zonefee_generated_dir}/copyright)
    configure_file(${zonefee_packaging_dir}/debian/copyright.in ${zonefee_debian_copyright} @ONLY)
    install(FILES ${zonefee_debian_copyright} ${zonefee_changelog}.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zonefee)

    # A static program needs no library package, and says so to lintian.
    if(CMAKE_EXE_LINKER_FLAGS MATCHES "(^| )-static( |$)")
        install(FILES ${zonefee_packaging_dir}/debian/lintian-overrides RENAME zonefee
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides)
    endif()

    set(CPACK_GENERATOR DEB)
    # The static builds with Zig's musl (cmake/zig-linux.cmake) are also
    # an archive that any Linux unpacks anywhere, `cpack -G TGZ`:
    # zonefee-VERSION-linux-ARCH.tar.gz, the install rules' files under one
    # folder. Stripped at the link, which this host's strip could not do.
    if(zonefee_zig)
        set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
        set(CPACK_STRIP_FILES OFF)
        set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack-archive.cmake)
    endif()
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    # A cross build names its target's architecture (cmake/linux-cross.cmake);
    # else dpkg gives the host's.
    if(zonefee_debian_arch)
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${zonefee_debian_arch})
    endif()
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
    # The synopsis is the project's description; this is the extended one.
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
zonefee is an interactive console program. It asks for one of two cost
listings and the last zone number and prints a cost table with one row
per zone. It then computes a fee from an interest sum and a time, starts
a calculator and a text editor through the command interpreter named by
COMSPEC, and waits for one key at the controlling terminal.")

    # The RPM (`cpack -G RPM`, with rpmbuild) holds the files of the same
    # install rules. The directories that it shares with the system are not
    # its own; /usr/libexec/zonefee and the doc folder are. Both packages
    # install under /usr, their generators' default, which its list names.
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
    set(CPACK_RPM_PACKAGE_RELEASE 1)
    set(CPACK_RPM_PACKAGE_LICENSE MIT)
    set(CPACK_RPM_PACKAGE_GROUP Applications/Productivity)
    # It names /usr/libexec/zonefee/interpreter, so it stays under /usr.
    set(CPACK_RPM_PACKAGE_RELOCATABLE OFF)
    set(CPACK_RPM_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
    set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
        /usr/libexec /usr/share/man /usr/share/man/man1)
    set(CPACK_RPM_USER_FILELIST
        "%license ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/doc/zonefee/copyright"
        "%doc ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/doc/zonefee/changelog.gz")
    # No links from /usr/lib/.build-id, which the .deb does not have either.
    set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${zonefee_maintainer}
%define _build_id_links none")
    if(zonefee_rpm_arch)
        set(CPACK_RPM_PACKAGE_ARCHITECTURE ${zonefee_rpm_arch})
    endif()
endif()

set(CPACK_PACKAGE_NAME zonefee)
set(CPACK_PACKAGE_VENDOR "The zonefee developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(NOT DEFINED CPACK_STRIP_FILES)
    set(CPACK_STRIP_FILES ON)
endif()
# zonefee_VERSION_ARCH.deb.sha256 and the like, for `sha256sum -c`.
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
