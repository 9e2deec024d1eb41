#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the GIMP 3 plug-ins into your own GIMP 3 profile, no root needed
# (needs libgimp-3.0-dev to build, as on Debian 13):
#   scripts/install-user-gimp3.sh [build-dir]     build and install
#   scripts/install-user-gimp3.sh --uninstall     remove them again
# Each GIMP 3 minor version reads its own profile
# (${XDG_CONFIG_HOME:-~/.config}/GIMP/3.0, .../GIMP/3.2); the plug-ins go
# into the profile of every GIMP 3 found here (cmake/QuillmoorGimp3Profiles.cmake
# asks the GIMP programs, gimptool and pkg-config), or into
# $GIMP3_DIRECTORY alone when that is set, each plug-in in its own folder
# under plug-ins/ with its help pages and translations beside it.  The
# build folder defaults to build-gimp3-user.  The GEGL operations, for
# filters that stay editable, go to ${XDG_DATA_HOME:-~/.local/share}/gegl-0.4/plug-ins,
# where GEGL looks, for every GIMP 3 alike.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
# The filters of the one list (cmake/QuillmoorFilters.cmake), and Assign Colors.
read -r -a FILTERS < <(sed -n 's/^set(QUILLMOOR_FILTERS \(.*\))$/\1/p' cmake/QuillmoorFilters.cmake)
PLUGINS=()
for f in "${FILTERS[@]}" colors; do PLUGINS+=("quillmoor-$f"); done

command -v cmake >/dev/null || { echo "cmake was not found (on Debian: apt-get install cmake)" >&2; exit 1; }
versions=() profiles=() consoles=()
while IFS=$'\t' read -r version profile console; do
  versions+=("$version") profiles+=("$profile") consoles+=("$console")
done < <(cmake -P cmake/QuillmoorGimp3Profiles.cmake)
[ ${#profiles[@]} -gt 0 ] || { echo "no GIMP 3 profile found" >&2; exit 1; }
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
case $data_home in /*) ;; *) data_home=$HOME/.local/share ;; esac
gegl_modules=$data_home/gegl-0.4/plug-ins

if [ "${1:-}" = --uninstall ]; then
  # Also from older or newer profiles: GIMP copies an older profile's
  # plug-ins into a new one at its first start.
  config_home=${XDG_CONFIG_HOME:-$HOME/.config}
  case $config_home in /*) ;; *) config_home=$HOME/.config ;; esac
  shopt -s nullglob
  [ -n "${GIMP3_DIRECTORY:-}" ] || profiles+=("$config_home"/GIMP/3.*)
  done_dirs=" "
  for profile in "${profiles[@]}"; do
    [ -d "$profile" ] || continue
    case $done_dirs in *" $profile "*) continue ;; esac
    done_dirs+="$profile "
    for p in "${PLUGINS[@]}"; do rm -rf "${profile:?}/plug-ins/$p"; done
    echo "Removed the Quillmoor plug-ins from $profile/plug-ins"
  done
  rm -rf "${gegl_modules:?}/quillmoor-gegl.so" "${gegl_modules:?}/quillmoor-locale"
  exit 0
fi

build=${1:-build-gimp3-user}
pkg-config --exists gimpui-3.0 || {
  echo "libgimp 3.0 was not found (on Debian: apt-get install libgimp-3.0-dev)" >&2
  exit 1
}

# A profile that does not exist yet is made by that GIMP's own first
# start: when GIMP finds its profile folder there, it skips setting it up
# and taking over the settings of the GIMP used before.
for i in "${!profiles[@]}"; do
  profile=${profiles[i]} console=${consoles[i]}
  if [ -d "$profile" ] || [ -z "$console" ]; then continue; fi
  echo "Setting up the profile of GIMP ${versions[i]} first (its first start, without a window)"
  if ! timeout 300 "$console" -i -n --quit >/dev/null 2>&1 \
     || [ ! -d "$profile" ]; then
    echo "GIMP ${versions[i]} did not start; installing into a new $profile" >&2
  fi
done

plug_in_dirs=()
for profile in "${profiles[@]}"; do plug_in_dirs+=("$profile/plug-ins"); done
dirs=$(IFS=';'; echo "${plug_in_dirs[*]}")
cmake -S . -B "$build" -DBUILD_TESTING=OFF -DQUILLMOOR_BUILD_BENCH=OFF \
  -DQUILLMOOR_BUILD_RENDER=OFF -DQUILLMOOR_USER_INSTALL=ON \
  -DQUILLMOOR_GIMP3_PLUGIN_DIR="$dirs" \
  -DQUILLMOOR_GEGL_MODULE_DIR="$gegl_modules" >/dev/null
targets=(quillmoor-gegl)
for p in "${PLUGINS[@]}"; do targets+=("$p-gimp3" "$p-gimp3-files"); done
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}"
cmake --install "$build" --component gimp3 >/dev/null
cmake --install "$build" --component gegl >/dev/null
echo "Installed the Quillmoor GEGL operations into $gegl_modules"
for i in "${!profiles[@]}"; do
  echo "Installed the Quillmoor plug-ins for GIMP ${versions[i]} into ${plug_in_dirs[i]}"
done
