#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need,
# when any is missing (as root, or through sudo).  --list prints them.
set -euo pipefail

PACKAGES=(cmake g++ pkg-config libglib2.0-dev libgtk2.0-dev libgimp2.0-dev gimp
          libgtest-dev googletest libbenchmark-dev xvfb xdotool imagemagick
          gtk2-engines-pixbuf gettext python3 faketime clang libclang-rt-14-dev
          dpkg-dev x11-utils)

if [ "${1:-}" = --list ]; then
  echo "${PACKAGES[@]}"
  exit 0
fi

command -v dpkg-query >/dev/null || exit 0
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=()
[ "$(id -u)" -eq 0 ] || SUDO=(sudo)
echo "Installing: ${missing[*]}"
"${SUDO[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y "${missing[@]}"
