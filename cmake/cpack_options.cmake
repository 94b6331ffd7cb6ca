# Read by cpack for each package that it makes (CPACK_PROJECT_CONFIG_FILE
# in cmake/packaging.cmake). The .deb holds the main component and its own
# files, whose copyright file carries the licence; every other package
# holds what a plain `cmake --install` writes. An archive holds that tree
# from its own folder down, not below the /usr that the .deb and the RPM
# install into.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
    set(CPACK_COMPONENTS_ALL main deb)
elseif(CPACK_GENERATOR MATCHES "^(TGZ|TXZ)$")
    # The top folder as an entry of the archive, as the folders below it
    # are: for the folder it adds itself cpack writes none, and its mode
    # would be the unpacking user's umask. So cpack adds none, and the
    # install goes into a folder of that name.
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
    set(CPACK_PACKAGING_INSTALL_PREFIX "/${CPACK_PACKAGE_FILE_NAME}")
    set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/archive_folder_modes.cmake)
elseif(CPACK_GENERATOR STREQUAL "ZIP")
    set(CPACK_PACKAGING_INSTALL_PREFIX "")
endif()
