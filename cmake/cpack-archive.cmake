# Read by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE): an
# archive holds the install rules' tree from its own folder down, not
# below the /usr that the .deb and the RPM install into.
if(CPACK_GENERATOR MATCHES "^(TGZ|TXZ|ZIP)$")
    set(CPACK_PACKAGING_INSTALL_PREFIX "")
endif()
