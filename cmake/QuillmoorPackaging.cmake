# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package of the four plug-ins, their help and translations, the
# command line quillmoor-render with its manual page, and the copyright file
# (cmake/copyright):
#   cmake -S . -B build-deb -DCMAKE_INSTALL_PREFIX=/usr
#   cmake --build build-deb && (cd build-deb && cpack -G DEB)
# gives quillmoor_<version>_<arch>.deb for apt-get install ./quillmoor_*.deb.
# The directories fixed into the plug-ins are those of the configured prefix,
# so the package is built with the prefix it installs to.

set(CPACK_PACKAGE_NAME quillmoor)
set(CPACK_PACKAGE_VENDOR "Quillmoor developers")
set(CPACK_PACKAGE_CONTACT "Quillmoor developers <quillmoor@localhost>")
# The plug-ins of the GIMP this build is for (GIMP 3 where only libgimp 3.0
# is found, as on Debian 13).
if(QUILLMOOR_GIMP2_FOUND)
  set(quillmoor_gimp_version 2.10)
  set(quillmoor_plugin_component plugins)
else()
  set(quillmoor_gimp_version 3.0)
  set(quillmoor_plugin_component gimp3)
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Camouflage pattern filters for GIMP ${quillmoor_gimp_version}: Grass, Sprawl, Blob and Assign Colors")
set(CPACK_PACKAGE_DESCRIPTION
    "Three GIMP filters that paint grass, sprawl and blob camouflage over the \
selection, shaded by the light and shadow of the picture, with a live preview, \
and a palette plug-in that picks the background and pattern colours all three \
use.  Menu: Filters > Quillmoor.  German and French translations and help pages \
included, and quillmoor-render, which paints the same patterns over image \
files from the command line.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
# The plug-ins with their data and the command line, not test helpers.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};quillmoor;${quillmoor_plugin_component};/")
# The GEGL operations into GEGL's module folder, for GIMP 3's filters that
# stay editable.
if(TARGET quillmoor-gegl)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};quillmoor;gegl;/")
endif()
# (Included before tools/render is read.)
if(NOT DEFINED QUILLMOOR_BUILD_RENDER OR QUILLMOOR_BUILD_RENDER)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};quillmoor;render;/")
endif()

# Debian's machine-readable copyright file, in a component of its own: the
# package's, not the per-user installs'.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME} COMPONENT copyright)
list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};quillmoor;copyright;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# dpkg-shlibdeps adds the libraries the executables link.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gimp (>= ${quillmoor_gimp_version})")
find_program(QUILLMOOR_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUILLMOOR_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  if(QUILLMOOR_GIMP2_FOUND)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libgimp2.0 (>= 2.10)")
  else()
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libgimp-3-0 (>= 3.0)")
  endif()
endif()

if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr" AND NOT QUILLMOOR_USER_INSTALL)
  message(STATUS "Packaging for prefix ${CMAKE_INSTALL_PREFIX}; GIMP looks for "
                 "system plug-ins under /usr (configure with -DCMAKE_INSTALL_PREFIX=/usr)")
endif()

include(CPack)
