# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the manual page: the template with each @option@ mark replaced by
# what `quillmoor-render --help` says of that option, so that the ranges and
# defaults, which come from the filters' descriptions, are said once.
#   cmake -DRENDER=<executable> [-DEMULATOR=<runner>] -DIN=<template>
#         -DOUT=<page> -P man-page.cmake
execute_process(COMMAND ${EMULATOR} ${RENDER} --help
                OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${RENDER} --help failed: ${status}")
endif()

file(READ ${IN} page)
string(REGEX MATCHALL "@[a-z0-9-]+@" marks "${page}")
list(REMOVE_DUPLICATES marks)
foreach(mark IN LISTS marks)
  string(REGEX REPLACE "^@(.*)@$" "\\1" option "${mark}")
  if(NOT help MATCHES "\n +--${option}=[^ ]+ +([^\n]+)")
    message(FATAL_ERROR "--help says nothing of --${option}")
  endif()
  # roff: a backslash is \e, and a hyphen in an option or number is \-.
  string(REPLACE "\\" "\\e" text "${CMAKE_MATCH_1}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REPLACE "${mark}" "${text}" page "${page}")
endforeach()
file(WRITE ${OUT} "${page}")
