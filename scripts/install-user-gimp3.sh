#!/usr/bin/env bash
# Installs the GIMP 3 plug-ins into your own GIMP 3 profile, no root needed
# (needs libgimp-3.0-dev to build, as on Debian 13):
#   scripts/install-user-gimp3.sh [build-dir]     build and install
#   scripts/install-user-gimp3.sh --uninstall     remove them again
# Each plug-in goes to its own folder in $GIMP3_DIRECTORY/plug-ins (default
# ${XDG_CONFIG_HOME:-~/.config}/GIMP/3.0/plug-ins), with its help pages and
# translations beside it.  The build folder defaults to build-gimp3-user.
# The GEGL operations, for filters that stay editable, go to
# ${XDG_DATA_HOME:-~/.local/share}/gegl-0.4/plug-ins, where GEGL looks.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
PLUGINS=(quillmoor-grass quillmoor-sprawl quillmoor-blob quillmoor-colors)

config_home=${XDG_CONFIG_HOME:-$HOME/.config}
case $config_home in /*) ;; *) config_home=$HOME/.config ;; esac
profile=${GIMP3_DIRECTORY:-$config_home/GIMP/3.0}
plug_ins=$profile/plug-ins
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
case $data_home in /*) ;; *) data_home=$HOME/.local/share ;; esac
gegl_modules=$data_home/gegl-0.4/plug-ins

if [ "${1:-}" = --uninstall ]; then
  for p in "${PLUGINS[@]}"; do rm -rf "${plug_ins:?}/$p"; done
  rm -rf "${gegl_modules:?}/quillmoor-gegl.so" "${gegl_modules:?}/quillmoor-locale"
  echo "Removed the Quillmoor plug-ins from $plug_ins"
  exit 0
fi

build=${1:-build-gimp3-user}
pkg-config --exists gimpui-3.0 || {
  echo "libgimp 3.0 was not found (on Debian: apt-get install libgimp-3.0-dev)" >&2
  exit 1
}
cmake -S . -B "$build" -DBUILD_TESTING=OFF -DQUILLMOOR_BUILD_BENCH=OFF \
  -DQUILLMOOR_BUILD_RENDER=OFF -DQUILLMOOR_USER_INSTALL=ON \
  -DQUILLMOOR_GIMP3_PLUGIN_DIR="$plug_ins" \
  -DQUILLMOOR_GEGL_MODULE_DIR="$gegl_modules" >/dev/null
targets=()
for p in "${PLUGINS[@]}"; do targets+=("$p-gimp3" "$p-gimp3-files"); done
targets+=(quillmoor-gegl)
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}"
cmake --install "$build" --component gimp3 >/dev/null
cmake --install "$build" --component gegl >/dev/null
echo "Installed the Quillmoor GEGL operations into $gegl_modules"
echo "Installed the Quillmoor plug-ins for GIMP 3 into $plug_ins"
