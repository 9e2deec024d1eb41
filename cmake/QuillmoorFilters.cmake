# SPDX-License-Identifier: GPL-3.0-or-later
# The filters, once: each is its description in filters/<name>.cpp, its
# generator in core/ and its help pages in help/<name>/.  Every host's
# targets, the help, the tests and the C++ list of descriptions
# (quillmoor_filter_list.h) follow this list, in this order.
set(QUILLMOOR_FILTERS grass sprawl blob)

# quillmoor_filter_title(<name> <var>): "grass" -> "Grass", as the procedure
# and data folder names spell it.
function(quillmoor_filter_title name var)
  string(SUBSTRING ${name} 0 1 first)
  string(SUBSTRING ${name} 1 -1 rest)
  string(TOUPPER ${first} first)
  set(${var} "${first}${rest}" PARENT_SCOPE)
endfunction()
