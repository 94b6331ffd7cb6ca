# What a user gets: the install rules, the Windows resources, and the
# packages (`cpack -G DEB` on Linux, `cpack -G ZIP` for Windows). The
# version comes from project() alone.
include(GNUInstallDirs)

set(zonefee_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(zonefee_generated_dir ${PROJECT_BINARY_DIR}/packaging)
set(zonefee_maintainer "zonefee maintainers <zonefee@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

if(WIN32)
    # Version information and the manifest are compiled into the exe.
    enable_language(RC)
    set(zonefee_version_quad ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
    set(zonefee_manifest ${zonefee_generated_dir}/zonefee.exe.manifest)
    configure_file(${zonefee_packaging_dir}/windows/zonefee.exe.manifest ${zonefee_manifest} @ONLY)
    configure_file(${zonefee_packaging_dir}/windows/zonefee.rc.in ${zonefee_generated_dir}/zonefee.rc @ONLY)
    target_sources(zonefee PRIVATE ${zonefee_generated_dir}/zonefee.rc)
    # The linker would stamp the build time into the header: two builds of
    # one commit must give the same bytes.
    target_link_options(zonefee PRIVATE -Wl,--no-insert-timestamp)
    set_source_files_properties(${zonefee_generated_dir}/zonefee.rc TARGET_DIRECTORY zonefee PROPERTIES OBJECT_DEPENDS ${zonefee_manifest})

    # A Windows user unpacks one folder: the program and how to run it.
    configure_file(${zonefee_packaging_dir}/windows/README.txt.in ${zonefee_generated_dir}/README.txt
        @ONLY NEWLINE_STYLE CRLF)
    install(TARGETS zonefee RUNTIME DESTINATION .)
    install(FILES ${zonefee_generated_dir}/README.txt DESTINATION .)

    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME win64)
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
    install(FILES ${zonefee_packaging_dir}/debian/copyright ${zonefee_changelog}.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zonefee)

    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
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
endif()

set(CPACK_PACKAGE_NAME zonefee)
set(CPACK_PACKAGE_VENDOR "The zonefee developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
