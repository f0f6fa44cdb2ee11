# The Debian package (tools/package.sh): everything `cmake --install` puts
# under /usr, its dependencies computed from the binaries by dpkg-shlibdeps,
# and maintainer scripts that only reload the udev rules.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolmaset)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(TOLMASET_PACKAGE_CONTACT "TolmaSet maintainers <maintainers@tolmaset.invalid>"
    CACHE STRING "Maintainer of the Debian package")
set(CPACK_PACKAGE_CONTACT ${TOLMASET_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configure Tolma lift emergency telephones")
# CPack puts the summary above it as the first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "TolmaSet reads and writes the parameters of the Tolma lift emergency
telephone (the communicator) over USB, keeps configurations in settings
files and prints them, programs a communicator remotely through a LineBox,
upgrades its firmware and uploads voice messages to its Diriru module.

The package holds the desktop program tolmaset, tolmaset-cli for scripts and
tolmaset-sim, a simulated communicator and LineBox on a pseudo-terminal.
A udev rule gives the plugdev group and the logged-in user access to FTDI
USB serial devices.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
                                       ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
