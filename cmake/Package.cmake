# The Debian package of the component "deb" (cmake/Install.cmake): cpack in the build directory
# (scripts/package.sh). Stripped binaries, dependencies from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL deb)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PACKAGE_NAME ${UCTO_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ucto-maintenance developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "maintenance programs for the data of the accounting application")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ucto-maintenance developers <ucto-maintenance@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windows' fonts: Tahoma's and Courier New's metric-compatible free twins.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine, fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
# The extended description; CPack puts the summary above it and a "." on its empty lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "reinstaller moves the data of the accounting application Ucto from data
version 1.4 into a new data version 1.5; reindexer rebuilds the indexes of
its tables; ucto-db previews and reconciles a migration, backs up and
restores a data version and makes sample installations.

One installed copy serves any number of installations, named by the
environment variable UCTO_INSTALLATION, in a window or unattended.")
# The package needs the programs built, not the tests: cpack (and make install) do not build
# everything first (scripts/package.sh builds what the package holds).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
