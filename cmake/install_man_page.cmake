# Run by `cmake --install` and cpack (cmake/packaging.cmake): writes the
# manual page and compresses it, naming the interpreter where this install
# puts it, from the prefix of this install rather than of the configure.
foreach(zonefee_variable zonefee_man_template zonefee_man_output zonefee_libexecdir
        ZONEFEE_RELEASE_DATE zonefee_version)
    if(NOT DEFINED ${zonefee_variable})
        message(FATAL_ERROR "install_man_page.cmake: ${zonefee_variable} is not set")
    endif()
endforeach()
if(IS_ABSOLUTE "${zonefee_libexecdir}")
    set(zonefee_interpreter "${zonefee_libexecdir}/zonefee/interpreter")
elseif(CMAKE_INSTALL_PREFIX MATCHES "/_CPack_Packages/[^/]+/(TGZ|TXZ|ZIP)/(.+/)?([^/]+)$")
    # An archive's folder, unpacked wherever its user likes: the page names
    # it by its own name, never by where cpack put it together (a tar
    # archive's one folder lower, cmake/cpack_options.cmake).
    set(zonefee_interpreter "/path/to/${CMAKE_MATCH_3}/${zonefee_libexecdir}/zonefee/interpreter")
else()
    set(zonefee_interpreter "${CMAKE_INSTALL_PREFIX}/${zonefee_libexecdir}/zonefee/interpreter")
endif()
configure_file(${zonefee_man_template} ${zonefee_man_output} @ONLY)
# Without a name or a time in the gzip header, so that packages stay
# reproducible, as Debian wants its manual pages.
execute_process(COMMAND gzip -9 -n -c ${zonefee_man_output}
    OUTPUT_FILE ${zonefee_man_output}.gz RESULT_VARIABLE zonefee_gzip_status)
if(NOT zonefee_gzip_status EQUAL 0)
    message(FATAL_ERROR "install_man_page.cmake: gzip failed: ${zonefee_gzip_status}")
endif()
