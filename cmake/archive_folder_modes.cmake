# Run by cpack before it packs a tar archive (cmake/cpack_options.cmake):
# every folder of the archive, its top one included, gets mode 755, which
# the install rules give no folder, so that the packing user's umask
# reaches no archive.
file(GLOB_RECURSE zonefee_archive_entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(entry IN LISTS zonefee_archive_entries)
    if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
        file(CHMOD "${entry}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
            WORLD_READ WORLD_EXECUTE)
    endif()
endforeach()
