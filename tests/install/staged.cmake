# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DBUILD_DIR=... -DSTAGING=... -DEXPECTED=a;b -P staged.cmake: the
# build installed into STAGING (as DESTDIR), and each EXPECTED program found
# there as an executable file.
file(REMOVE_RECURSE "${STAGING}")
set(ENV{DESTDIR} "${STAGING}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result})")
endif()
set(missing)
foreach(name IN LISTS EXPECTED)
  execute_process(COMMAND find "${STAGING}" -type f -name "${name}" -perm -u+x
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(executable FALSE)
  if(found)
    set(executable TRUE)
  endif()
  if(NOT executable)
    list(APPEND missing ${name})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "not installed: ${missing}")
endif()
message(STATUS "installed into ${STAGING}: ${EXPECTED}")
