#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that building, testing and the demo need,
# when any is missing (as root, or through sudo).  --list prints them;
# --cross-architectures and --cross-list what scripts/cross.sh needs.
set -euo pipefail

PACKAGES=(cmake g++ pkg-config libglib2.0-dev libgtk2.0-dev libgimp2.0-dev libgegl-dev gimp
          libgtest-dev googletest libbenchmark-dev xvfb xdotool imagemagick
          gtk2-engines-pixbuf gettext python3 faketime clang libclang-rt-14-dev
          dpkg-dev x11-utils libpng-dev libjpeg-dev zlib1g-dev time mmdebstrap
          libisal-dev libpotrace-dev librsvg2-bin libjpeg-turbo-progs)

# scripts/cross.sh: the core for arm64 (under qemu-user) and i386, from
# Debian's cross compilers and multiarch packages, which need these
# architectures added to dpkg first; for Windows with MinGW-w64 (its tests
# under Wine); and with clang++ against libc++.  Not installed by this
# script.
CROSS_ARCHITECTURES=(arm64 i386)
CROSS_PACKAGES=(g++-aarch64-linux-gnu g++-i686-linux-gnu qemu-user binutils
                libglib2.0-dev:arm64 libgdk-pixbuf-2.0-dev:arm64 libstdc++6:arm64
                libpng-dev:arm64 libjpeg-dev:arm64 zlib1g-dev:arm64
                libglib2.0-dev:i386 libstdc++6:i386
                g++-mingw-w64-x86-64-posix wine wine64 libc++-dev libc++abi-dev)

case "${1:-}" in
  --list) echo "${PACKAGES[@]}"; exit 0 ;;
  --cross-architectures) echo "${CROSS_ARCHITECTURES[@]}"; exit 0 ;;
  --cross-list) echo "${CROSS_PACKAGES[@]}"; exit 0 ;;
esac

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
