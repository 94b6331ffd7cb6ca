# What a user gets: the install rules, the Windows resources, and the
# packages (`cpack -G DEB` or `cpack -G RPM` on Linux, `cpack -G ZIP` for
# Windows). The version comes from project() and the commit
# (cmake/version.cmake).
include(GNUInstallDirs)

set(zonefee_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(zonefee_generated_dir ${PROJECT_BINARY_DIR}/packaging)
set(zonefee_maintainer "zonefee maintainers <zonefee@example.org>"
    CACHE STRING "Maintainer named in the Debian package and packager in the RPM")

# LICENSE's copyright line goes into the exe's version information; the
# Debian copyright file carries its text, which scripts/test-packages holds
# to LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE zonefee_license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" zonefee_copyright "${zonefee_license}")
set(zonefee_copyright_holders ${CMAKE_MATCH_1})

# The release's two dates, beside the version, must name one day.
set(zonefee_month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
if(NOT ZONEFEE_RELEASE_DAY MATCHES "^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9])$")
    message(FATAL_ERROR "ZONEFEE_RELEASE_DAY is not as 'Tue, 22 Dec 2026': ${ZONEFEE_RELEASE_DAY}")
endif()
list(FIND zonefee_month_names ${CMAKE_MATCH_3} zonefee_month_index)
math(EXPR zonefee_month "${zonefee_month_index} + 101")
string(SUBSTRING ${zonefee_month} 1 2 zonefee_month)
if(NOT "${CMAKE_MATCH_4}-${zonefee_month}-${CMAKE_MATCH_2}" STREQUAL ZONEFEE_RELEASE_DATE)
    message(FATAL_ERROR "ZONEFEE_RELEASE_DAY (${ZONEFEE_RELEASE_DAY}) is not ZONEFEE_RELEASE_DATE (${ZONEFEE_RELEASE_DATE})")
endif()
set(zonefee_release_date_rfc2822 "${ZONEFEE_RELEASE_DAY} 00:00:00 +0000")

# The release commit sets NEWS.md's heading of the version with its date;
# what lands after it goes above, under "Unreleased".
file(STRINGS ${PROJECT_SOURCE_DIR}/NEWS.md zonefee_news_headings REGEX "^## ")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/NEWS.md)
list(FILTER zonefee_news_headings EXCLUDE REGEX "^## Unreleased$")
set(zonefee_news_release "")
if(zonefee_news_headings)
    list(GET zonefee_news_headings 0 zonefee_news_release)
endif()
if(NOT zonefee_news_release STREQUAL "## ${PROJECT_VERSION} (${ZONEFEE_RELEASE_DATE})")
    message(FATAL_ERROR "NEWS.md's latest release is '${zonefee_news_release}', "
                        "not '## ${PROJECT_VERSION} (${ZONEFEE_RELEASE_DATE})'")
endif()

# The version that the packages, the manual page and the exe carry:
# project()'s at the release commit, VERSION+git.COUNT.COMMIT after it
# (cmake/version.cmake).
find_package(Git QUIET)
include(${PROJECT_SOURCE_DIR}/cmake/version.cmake)
zonefee_version(zonefee_version ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR} "${GIT_EXECUTABLE}" HEAD)
zonefee_watch_checkout("${GIT_EXECUTABLE}" ${PROJECT_SOURCE_DIR})
message(STATUS "zonefee version ${zonefee_version}")

# The source tarball's name, without .tar.gz: the dist target makes it, and
# the notices name it as the corresponding source.
set(zonefee_dist_name zonefee-${zonefee_version})

# The other projects that the program holds, and their notices.
include(${PROJECT_SOURCE_DIR}/cmake/notices.cmake)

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
    # Four numbers, the fourth the commits since the release, which
    # Windows holds in 16 bits; the texts give the whole version.
    set(zonefee_version_commits 0)
    if(zonefee_version MATCHES "\\+git\\.([0-9]+)\\.")
        set(zonefee_version_commits ${CMAKE_MATCH_1})
    endif()
    if(zonefee_version_commits GREATER 65535)
        set(zonefee_version_commits 65535)
    endif()
    set(zonefee_version_quad ${PROJECT_VERSION}.${zonefee_version_commits})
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
    install(FILES ${zonefee_generated_dir}/README.txt ${zonefee_license_txt} ${zonefee_notices} DESTINATION .)

    set(CPACK_GENERATOR ZIP)
    set(CPACK_STRIP_FILES OFF)

    # The installer: `cmake --build BUILD --target msi`, with wixl. The
    # UpgradeCode stays for good, one for both architectures; the product
    # code is one per version and architecture, so that a package replaces
    # an installed one of a lower or the same version, and the component
    # code one per architecture and set of resources (the program's files
    # and its shortcut). ProductVersion holds the release's three numbers
    # alone, so a snapshot's package and its release's replace each other;
    # the whole version names the product code and the file.
    set(zonefee_msi_upgrade_code DF6A2445-40A7-4DF5-9415-16EF71CDC72D)
    string(UUID zonefee_msi_product_code NAMESPACE ${zonefee_msi_upgrade_code}
        NAME "product ${zonefee_version} ${zonefee_msi_arch}" TYPE SHA1 UPPER)
    string(UUID zonefee_msi_program_guid NAMESPACE ${zonefee_msi_upgrade_code}
        NAME "component program and shortcut ${zonefee_msi_arch}" TYPE SHA1 UPPER)
    math(EXPR zonefee_msi_next_patch "${PROJECT_VERSION_PATCH} + 1")
    set(zonefee_msi_next_version ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${zonefee_msi_next_patch})
    set(zonefee_wxs ${zonefee_generated_dir}/zonefee.wxs)
    configure_file(${zonefee_packaging_dir}/windows/zonefee.wxs.in ${zonefee_wxs} @ONLY)
    set(zonefee_msi ${PROJECT_BINARY_DIR}/zonefee-${zonefee_version}-${zonefee_windows_arch}.msi)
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
        file(RELATIVE_PATH zonefee_msi_notices ${PROJECT_BINARY_DIR} ${zonefee_notices})
        add_custom_command(OUTPUT ${zonefee_msi} ${zonefee_msi}.sha256
            COMMAND ${CMAKE_COMMAND} -D WIXL=${ZONEFEE_WIXL} -D ARCH=${zonefee_msi_arch}
                -D OUTPUT=${zonefee_msi_name} -D WXS=${zonefee_wxs}
                -D PROGRAM=$<TARGET_FILE_NAME:zonefee>
                -D README=${zonefee_msi_readme}
                -D LICENSE=${zonefee_msi_license}
                -D NOTICES=${zonefee_msi_notices}
                -P ${PROJECT_SOURCE_DIR}/cmake/wixl.cmake
            COMMAND ${CMAKE_COMMAND} -E sha256sum ${zonefee_msi_name} > ${zonefee_msi_name}.sha256
            DEPENDS zonefee ${zonefee_wxs} ${zonefee_generated_dir}/README.txt ${zonefee_license_txt} ${zonefee_notices}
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
    # What any system wants, in three components: `main` (the program, its
    # interpreter, manual page and release notes) and `licence` install with
    # a plain `cmake --install`; `deb` only into the .deb that cpack makes,
    # whose copyright file holds the licence (cmake/cpack_options.cmake).
    # First, the note of the folders that the install makes, for its
    # removal.
    install(CODE "
        set(zonefee_install_dirs [[${CMAKE_INSTALL_BINDIR};${CMAKE_INSTALL_LIBEXECDIR}/zonefee;${CMAKE_INSTALL_MANDIR}/man1;${CMAKE_INSTALL_DOCDIR}]])
        set(zonefee_record [[${PROJECT_BINARY_DIR}/install_directories.txt]])
        include([[${PROJECT_SOURCE_DIR}/cmake/install_directories.cmake]])"
        COMPONENT main)
    install(TARGETS zonefee RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT main)

    # An opt-in command interpreter for COMSPEC, off PATH: with COMSPEC
    # unset nothing changes, and nothing is named after the Windows one.
    install(PROGRAMS ${zonefee_packaging_dir}/linux/interpreter
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/zonefee COMPONENT main)
    # What it falls back on without a desktop calculator or an editor set.
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bc, sensible-utils")
    # The sources of what a static program holds, as Debian's policy asks.
    # CPack knows no such field: the line rides on the one written before
    # it in the control file.
    if(zonefee_deb_built_using)
        string(APPEND CPACK_DEBIAN_PACKAGE_SUGGESTS "\nBuilt-Using: ${zonefee_deb_built_using}")
    endif()

    # The manual page names the interpreter where this install puts it. The
    # build's page (`man build/packaging/zonefee.1`) names the configured
    # place; the install writes the page anew from the prefix it installs
    # into, which `cmake --install --prefix` and cpack (/usr) change.
    set(zonefee_interpreter ${CMAKE_INSTALL_FULL_LIBEXECDIR}/zonefee/interpreter)
    configure_file(${zonefee_packaging_dir}/zonefee.1.in ${zonefee_generated_dir}/zonefee.1 @ONLY)
    set(zonefee_installed_man_dir ${zonefee_generated_dir}/installed)
    install(CODE "
        set(zonefee_man_template [[${zonefee_packaging_dir}/zonefee.1.in]])
        set(zonefee_man_output [[${zonefee_installed_man_dir}/zonefee.1]])
        set(zonefee_libexecdir [[${CMAKE_INSTALL_LIBEXECDIR}]])
        set(ZONEFEE_RELEASE_DATE [[${ZONEFEE_RELEASE_DATE}]])
        set(zonefee_version [[${zonefee_version}]])
        include([[${PROJECT_SOURCE_DIR}/cmake/install_man_page.cmake]])"
        COMPONENT main)
    install(FILES ${zonefee_installed_man_dir}/zonefee.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT main)

    install(FILES ${PROJECT_SOURCE_DIR}/NEWS.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT main)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${zonefee_notices} DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT licence)

    # The .deb's own files. Its changelog is that of a native package, the
    # version without a Debian revision; packaging/debian/ is the recipe of
    # a distribution's package, whose copyright file this one is too.
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${zonefee_maintainer})
    set(zonefee_changelog ${zonefee_generated_dir}/changelog)
    configure_file(${zonefee_packaging_dir}/deb/changelog.in ${zonefee_changelog} @ONLY)
    add_custom_command(OUTPUT ${zonefee_changelog}.gz
        COMMAND gzip -9 -n -c changelog > changelog.gz
        DEPENDS ${zonefee_changelog}
        WORKING_DIRECTORY ${zonefee_generated_dir}
        VERBATIM)
    add_custom_target(zonefee_changelog ALL DEPENDS ${zonefee_changelog}.gz)
    # A static program's copyright file also carries the notices of what it
    # holds (cmake/notices.cmake).
    install(FILES ${zonefee_deb_copyright} RENAME copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb EXCLUDE_FROM_ALL)
    install(FILES ${zonefee_changelog}.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb EXCLUDE_FROM_ALL)

    # A static program needs no library package, and says so to lintian.
    get_target_property(zonefee_link_options zonefee LINK_OPTIONS)
    if("-static" IN_LIST zonefee_link_options)
        install(FILES ${zonefee_packaging_dir}/deb/lintian-overrides RENAME zonefee
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT deb EXCLUDE_FROM_ALL)
    endif()

    set(CPACK_GENERATOR DEB)
    # The static builds with Zig's musl (cmake/zig-linux.cmake) are also
    # an archive that any Linux unpacks anywhere, `cpack -G TGZ`:
    # zonefee-VERSION-linux-ARCH.tar.gz, the install rules' files under one
    # folder. Stripped at the link, which this host's strip could not do.
    if(zonefee_zig)
        set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
        set(CPACK_STRIP_FILES OFF)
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
    # The generators' own settings, chosen when cpack runs: which
    # components each package holds.
    set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_options.cmake)

    # The RPM (`cpack -G RPM`, with rpmbuild) holds the files of a plain
    # install. The directories that it shares with the system are not its
    # own; /usr/libexec/zonefee and the doc folder are. Both packages
    # install under /usr, their generators' default, which its list names.
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
    set(CPACK_RPM_PACKAGE_RELEASE 1)
    set(CPACK_RPM_PACKAGE_LICENSE MIT)
    set(CPACK_RPM_PACKAGE_GROUP Applications/Productivity)
    # Its manual page names /usr/libexec/zonefee/interpreter, so it stays
    # under /usr. CPack makes every package relocatable unless told.
    set(CPACK_PACKAGE_RELOCATABLE OFF)
    set(CPACK_RPM_PACKAGE_RELOCATABLE OFF)
    set(CPACK_RPM_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
    set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
        /usr/libexec /usr/share/man /usr/share/man/man1)
    set(CPACK_RPM_USER_FILELIST
        "%license ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}/LICENSE"
        "%license ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}/NOTICES"
        "%doc ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}/NEWS.md")
    # No links from /usr/lib/.build-id, which the .deb does not have either.
    set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${zonefee_maintainer}
%define _build_id_links none")
    if(zonefee_rpm_arch)
        set(CPACK_RPM_PACKAGE_ARCHITECTURE ${zonefee_rpm_arch})
    endif()

    # The source tarball, from the commit checked out:
    # `cmake --build build --target dist`, named after that commit's
    # version.
    add_custom_target(dist
        COMMAND ${CMAKE_COMMAND} -D GIT=${GIT_EXECUTABLE} -D SOURCE_DIR=${PROJECT_SOURCE_DIR}
            -D OUTPUT_DIR=${PROJECT_BINARY_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/dist.cmake
        VERBATIM)
endif()

set(CPACK_PACKAGE_NAME zonefee)
set(CPACK_PACKAGE_VENDOR "The zonefee developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_VERSION ${zonefee_version})
if(NOT DEFINED CPACK_STRIP_FILES)
    set(CPACK_STRIP_FILES ON)
endif()
# zonefee_VERSION_ARCH.deb.sha256 and the like, for `sha256sum -c`.
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
