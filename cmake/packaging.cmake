# The Debian package: `cpack -G DEB` (or `make package`) in a configured build folder gives
# orvinade_<version>_<arch>.deb with what `cmake --install` puts under /usr. Its Depends comes
# from dpkg-shlibdeps (dpkg-dev) on the program, not from a list kept by hand.
set(ORVINADE_MAINTAINER "Orvinade maintainers <maintainers@users.noreply.c-seed-6c977f5d.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvinade)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Orvinade developers")
set(CPACK_PACKAGE_CONTACT "${ORVINADE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo turntable viewer of an engine valve mechanism")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvinade plays a built-in loop of 24 frames of a rendered engine valve
mechanism that turns once about a horizontal axis. Each frame is a
side-by-side stereo pair in the crossed arrangement, so that with crossed
eyes the model stands out in depth. Five keys start, reverse, stop and
single-step the spin, and the pointer sets its speed or turns the model by
hand.
.
The program needs an X server (XWayland on a Wayland desktop) and keeps one
processor core busy while it runs, by design.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libdecor-0-plugin-1-cairo)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
