# Run by `cmake --install` before it installs a file (cmake/packaging.cmake):
# notes in zonefee_record (install_directories.txt in the build) the folders
# that this install is about to make, deepest first, so that an uninstall
# takes away those that it leaves empty and no other (README.md, Install).
# They are the folders of the install rules, zonefee_install_dirs, and
# those above them up to the first that is there. The folders that an
# earlier install made stay noted while they are there, since installing
# again makes none. cpack's installs into its own staging folders are not
# noted.
foreach(zonefee_variable zonefee_install_dirs zonefee_record)
    if(NOT DEFINED ${zonefee_variable})
        message(FATAL_ERROR "install_directories.cmake: ${zonefee_variable} is not set")
    endif()
endforeach()
if("$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" MATCHES "/_CPack_Packages/")
    return()
endif()

set(zonefee_made "")
if(EXISTS ${zonefee_record})
    file(STRINGS ${zonefee_record} zonefee_earlier)
    foreach(zonefee_dir IN LISTS zonefee_earlier)
        if(IS_DIRECTORY "${zonefee_dir}")
            list(APPEND zonefee_made "${zonefee_dir}")
        endif()
    endforeach()
endif()
foreach(zonefee_dir IN LISTS zonefee_install_dirs)
    if(NOT IS_ABSOLUTE "${zonefee_dir}")
        set(zonefee_dir "${CMAKE_INSTALL_PREFIX}/${zonefee_dir}")
    endif()
    if(DEFINED ENV{DESTDIR} AND NOT "$ENV{DESTDIR}" STREQUAL "")
        set(zonefee_dir "$ENV{DESTDIR}/${zonefee_dir}")
    endif()
    get_filename_component(zonefee_dir "${zonefee_dir}" ABSOLUTE)
    while(NOT EXISTS "${zonefee_dir}")
        list(APPEND zonefee_made "${zonefee_dir}")
        get_filename_component(zonefee_dir "${zonefee_dir}" DIRECTORY)
    endwhile()
endforeach()
list(REMOVE_DUPLICATES zonefee_made)
# A folder sorts before every folder in it.
list(SORT zonefee_made ORDER DESCENDING)
list(JOIN zonefee_made "\n" zonefee_lines)
if(zonefee_lines)
    string(APPEND zonefee_lines "\n")
endif()
file(WRITE ${zonefee_record} "${zonefee_lines}")
