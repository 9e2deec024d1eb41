# SPDX-License-Identifier: GPL-3.0-or-later
# The GIMP 3 profiles of this user, one for each GIMP 3 installed here:
# each minor version reads its own (~/.config/GIMP/3.0, ~/.config/GIMP/3.2),
# while the plug-in API stays libgimp 3.0.  GIMP3_DIRECTORY, when set, is the
# one profile.  Used by gimp3/CMakeLists.txt for the per-user layout and by
# scripts/install-user-gimp3.sh, which runs it as
#   cmake -P cmake/QuillmoorGimp3Profiles.cmake
# to get one line "VERSION<tab>PROFILE<tab>CONSOLE" per profile (CONSOLE is
# that GIMP's gimp-console, or empty when none was found).

# quillmoor_gimp3_versions(<out>): the GIMP 3 versions (3.0, 3.2, ...)
# that the programs on PATH (gimp-3.N, gimp-console-3.N, gimptool-3.N,
# and what gimptool-3 and gimp-console-3 report) and libgimp's pkg-config
# name, newest first; 3.0 when none is found.
function(quillmoor_gimp3_versions out)
  set(versions)
  string(REPLACE ":" ";" path_dirs "$ENV{PATH}")
  foreach(dir IN LISTS path_dirs)
    if(NOT IS_DIRECTORY "${dir}")
      continue()
    endif()
    file(GLOB programs LIST_DIRECTORIES false
         "${dir}/gimp-3.*" "${dir}/gimp-console-3.*" "${dir}/gimptool-3.*")
    foreach(program IN LISTS programs)
      get_filename_component(name "${program}" NAME)
      if(name MATCHES "^gimp(-console|tool)?-(3\\.[0-9]+)$")
        list(APPEND versions "${CMAKE_MATCH_2}")
      endif()
    endforeach()
  endforeach()
  foreach(tool gimptool-3 gimp-console-3 pkg-config)
    if(tool STREQUAL pkg-config)
      find_program(tool_path NAMES pkg-config pkgconf)
      set(args --modversion gimp-3.0)
    else()
      find_program(tool_path ${tool})
      set(args --version)
    endif()
    if(tool_path)
      execute_process(COMMAND "${tool_path}" ${args} OUTPUT_VARIABLE said
                      ERROR_QUIET RESULT_VARIABLE failed TIMEOUT 30)
      if(NOT failed AND said MATCHES "(^|[^0-9.])(3\\.[0-9]+)\\.[0-9]+")
        list(APPEND versions "${CMAKE_MATCH_2}")
      endif()
    endif()
    unset(tool_path CACHE)
    unset(tool_path)
  endforeach()
  if(NOT versions)
    set(versions 3.0)
  endif()
  list(REMOVE_DUPLICATES versions)
  list(SORT versions COMPARE NATURAL ORDER DESCENDING)
  set(${out} "${versions}" PARENT_SCOPE)
endfunction()

# quillmoor_gimp3_profiles(<out>): the profile folders, newest GIMP first.
function(quillmoor_gimp3_profiles out)
  if(NOT "$ENV{GIMP3_DIRECTORY}" STREQUAL "")
    set(${out} "$ENV{GIMP3_DIRECTORY}" PARENT_SCOPE)
    return()
  endif()
  set(config_home "$ENV{XDG_CONFIG_HOME}")
  if(NOT IS_ABSOLUTE "${config_home}")
    set(config_home "$ENV{HOME}/.config")
  endif()
  quillmoor_gimp3_versions(versions)
  set(profiles)
  foreach(version IN LISTS versions)
    list(APPEND profiles "${config_home}/GIMP/${version}")
  endforeach()
  set(${out} "${profiles}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  quillmoor_gimp3_versions(versions)
  quillmoor_gimp3_profiles(profiles)
  set(lines)
  foreach(profile IN LISTS profiles)
    # With GIMP3_DIRECTORY the one profile belongs to the newest GIMP.
    list(GET versions 0 version)
    if(profile MATCHES "/GIMP/(3\\.[0-9]+)$" AND "$ENV{GIMP3_DIRECTORY}" STREQUAL "")
      set(version "${CMAKE_MATCH_1}")
    endif()
    find_program(console_path gimp-console-${version})
    if(NOT console_path)
      set(console_path "")
    endif()
    string(APPEND lines "${version}\t${profile}\t${console_path}\n")
    unset(console_path CACHE)
    unset(console_path)
  endforeach()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo_append "${lines}")
endif()
