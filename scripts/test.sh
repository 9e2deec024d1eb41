#!/usr/bin/env bash
# Build everything and run all tests (unit tests and real-GIMP tests).
# Installs missing Debian packages first when it can (root or sudo);
# set QUILLMOOR_NO_APT=1 to skip that.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

PACKAGES=(cmake g++ pkg-config libglib2.0-dev libgtk2.0-dev libgimp2.0-dev gimp
          libgtest-dev googletest libbenchmark-dev xvfb xdotool imagemagick
          gtk2-engines-pixbuf gettext python3)

if [ "${QUILLMOOR_NO_APT:-0}" != 1 ] && command -v dpkg-query >/dev/null; then
  missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    SUDO=()
    [ "$(id -u)" -eq 0 ] || SUDO=(sudo)
    echo "Installing: ${missing[*]}"
    "${SUDO[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y "${missing[@]}"
  fi
fi

jobs=$(nproc 2>/dev/null || echo 2)
ctest_jobs=$(( jobs < 2 ? 2 : (jobs > 4 ? 4 : jobs) ))

cmake -S . -B build
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$ctest_jobs" "$@"
