# The Debian package: cmake --build build --target package (or cpack -G DEB in the build folder) writes
# sicherung_<version>_<arch>.deb. Included from the top-level CMakeLists, after everything it installs.
set(SICHERUNG_MAINTAINER "Sicherung maintainers <maintainers@users.noreply.c-seed-0a45c9d0.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sicherung)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "folder backup as a copy and as ZIP archives")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_LIST_DIR}/package-description.txt)
set(CPACK_PACKAGE_CONTACT "${SICHERUNG_MAINTAINER}")
# The menu entry and the service are written with the program's path at install time: the package's install
# must see /usr as its prefix (and the staging folder as DESTDIR).
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The fonts the window is drawn with, and Qt's own texts in German; the program runs without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, fonts-dejavu-core, fonts-dejavu-extra, qt6-translations-l10n")

include(CPack)
