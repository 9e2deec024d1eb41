# SPDX-License-Identifier: GPL-3.0-or-later
# quillmoor_gimp_libdir(<pkg-config module> <GIMP version> <variable>):
# GIMP's library directory relative to GIMP's prefix (Debian's .pc files
# spell it out, /usr/lib/gimp/2.0 and /usr/lib/<arch>/gimp/3.0), placed
# under the chosen install prefix.
function(quillmoor_gimp_libdir module version var)
  pkg_get_variable(gimp_prefix ${module} prefix)
  pkg_get_variable(gimp_libdir ${module} gimplibdir)
  string(LENGTH "${gimp_prefix}/" length)
  string(SUBSTRING "${gimp_libdir}" 0 ${length} head)
  if(gimp_prefix AND head STREQUAL "${gimp_prefix}/")
    string(SUBSTRING "${gimp_libdir}" ${length} -1 rel)
    set(${var} "${CMAKE_INSTALL_PREFIX}/${rel}" PARENT_SCOPE)
  else()
    set(${var} "${CMAKE_INSTALL_FULL_LIBDIR}/gimp/${version}" PARENT_SCOPE)
  endif()
endfunction()
