#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the plug-ins into your own GIMP 2.10 profile, no root needed:
#   scripts/install-user.sh [build-dir]          build and install
#   scripts/install-user.sh --uninstall          remove them again
# The plug-ins go to $GIMP2_DIRECTORY/plug-ins (default ~/.config/GIMP/2.10),
# their help pages and translations under $XDG_DATA_HOME (default
# ~/.local/share).  The command line quillmoor-render goes to $XDG_BIN_HOME
# when that is an absolute path, else to ~/.local/bin, and its manual page to
# $XDG_DATA_HOME/man/man1.  The build folder (default: build-user) is
# configured for this per-user layout, because the plug-ins look for help and
# translations in folders fixed when they are built.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
# The filters of the one list (cmake/QuillmoorFilters.cmake), and Assign Colors.
read -r -a FILTERS < <(sed -n 's/^set(QUILLMOOR_FILTERS \(.*\))$/\1/p' cmake/QuillmoorFilters.cmake)
PLUGINS=() PACKAGES=()
for f in "${FILTERS[@]}" colors; do
  PLUGINS+=("quillmoor-$f")
  PACKAGES+=("Quillmoor-${f^}")
done
TEXT_DOMAIN=gimp20-plugin-template

# GIMP's own rule: a relative GIMP2_DIRECTORY is taken from the home folder.
profile=${GIMP2_DIRECTORY:-$HOME/.config/GIMP/2.10}
case $profile in /*) ;; *) profile=$HOME/$profile ;; esac
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
# Quillmoor's own locale folder: the text domain is the one GIMP's plug-in
# template gives every plug-in made from it.
locale_dir=$data_home/quillmoor/locale
# Like every XDG variable, a relative XDG_BIN_HOME is ignored.
bin_home=${XDG_BIN_HOME:-}
case $bin_home in /*) ;; *) bin_home=$HOME/.local/bin ;; esac
man_dir=$data_home/man

# Earlier versions put the catalogues into the shared locale folder; take
# back what was ours there.  Other plug-ins made from GIMP's plug-in template
# share the text domain: its catalogue goes only when it is ours.
remove_shared_catalogues() {
  local dir p
  for dir in "$data_home"/locale/*/LC_MESSAGES; do
    [ -d "$dir" ] || continue
    for p in "${PACKAGES[@]}"; do rm -f "$dir/$p.mo"; done
    if [ -f "$dir/$TEXT_DOMAIN.mo" ] &&
       grep -q "Quillmoor: Grass Camouflage Filter" "$dir/$TEXT_DOMAIN.mo"; then
      rm -f "$dir/$TEXT_DOMAIN.mo"
    fi
    rmdir "$dir" "$(dirname "$dir")" 2>/dev/null || true
  done
}

if [ "${1:-}" = --uninstall ]; then
  for p in "${PLUGINS[@]}"; do rm -rf "$profile/plug-ins/$p"; done
  for p in "${PACKAGES[@]}"; do rm -rf "${data_home:?}/$p"; done
  rm -rf "${data_home:?}/quillmoor"
  remove_shared_catalogues
  rm -f "$bin_home/quillmoor-render" "$man_dir/man1/quillmoor-render.1.gz"
  rmdir "$man_dir/man1" "$man_dir" 2>/dev/null || true
  echo "Removed the Quillmoor plug-ins from $profile/plug-ins, their help and translations from $data_home"
  echo "and quillmoor-render from $bin_home"
  exit 0
fi

build=${1:-build-user}

# A profile folder that exists before GIMP's first start makes GIMP skip its
# own set-up; let GIMP create it.
if [ ! -d "$profile" ] && command -v gimp-console-2.10 >/dev/null; then
  timeout 120 gimp-console-2.10 -i -d -f --stack-trace-mode=never \
    -b '(gimp-quit 0)' >/dev/null 2>&1 || true
fi

fresh=()
if [ ! -f "$build/CMakeCache.txt" ]; then
  fresh=(-DBUILD_TESTING=OFF -DQUILLMOOR_BUILD_BENCH=OFF)
fi
cmake -S . -B "$build" "${fresh[@]}" -DQUILLMOOR_USER_INSTALL=ON \
  -DQUILLMOOR_PLUGIN_DIR="$profile/plug-ins" \
  -DQUILLMOOR_DATA_ROOT="$data_home" -DQUILLMOOR_LOCALE_DIR="$locale_dir" \
  -DCMAKE_INSTALL_BINDIR="$bin_home" -DCMAKE_INSTALL_MANDIR="$man_dir" >/dev/null
targets=("${PLUGINS[@]}" quillmoor-render quillmoor-render-man)
if grep -q '^QUILLMOOR_MSGFMT:FILEPATH=/' "$build/CMakeCache.txt"; then
  targets+=(quillmoor-translations)
fi
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}"
cmake --install "$build" --component plugins >/dev/null
remove_shared_catalogues
cmake --install "$build" --component render >/dev/null

echo "Installed the Quillmoor plug-ins into $profile/plug-ins"
echo "and their help pages and translations under $data_home."
echo "Restart GIMP; they are under Filters > Quillmoor."
echo "Installed quillmoor-render into $bin_home (manual: man quillmoor-render)."
case ":$PATH:" in
  *":$bin_home:"*) ;;
  *) echo "$bin_home is not on your PATH yet: add it, or log in again (Debian's" \
          "~/.profile adds ~/.local/bin once it exists)." ;;
esac
