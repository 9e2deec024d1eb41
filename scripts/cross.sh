#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The core beyond this machine's own build, through the presets of
# CMakePresets.json, each in a build folder of its own:
#   simd-off      the core with its SSE2 paths switched off (plain paths);
#   arm64         the core and quillmoor-render cross-built with Debian's
#                 cross compiler and arm64 multiarch packages, the core
#                 tests and the command line's PNG writing under qemu-user;
#   i386          the core built with Debian's i686 cross compiler, run on
#                 this x86-64 machine;
#   mingw         the core for Windows with MinGW-w64, its tests under Wine
#                 (a prefix of its own in build-mingw/, no display needed);
#   clang-libcxx  the core and quillmoor-render with clang++ against libc++.
# All run the same core and render-recipe tests, the pinned render hashes
# among them, so each shows the same bytes as the default build.  Where the
# system's GoogleTest cannot be linked it is built from Debian's sources
# (/usr/src/googletest).  The packages: scripts/deps.sh --cross-list, after
# dpkg --add-architecture for each of scripts/deps.sh --cross-architectures.
#
#   scripts/cross.sh [simd-off] [arm64] [i386] [mingw] [clang-libcxx]   (none: all)
#   QUILLMOOR_JOBS  jobs for the builds and tests (default: the processors)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs=${QUILLMOOR_JOBS:-$(nproc 2>/dev/null || echo 2)}
all=(simd-off arm64 i386 mingw clang-libcxx)

steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=("${all[@]}")
for s in "${steps[@]}"; do
  case " ${all[*]} " in
    *" $s "*) ;;
    *) echo "cross.sh: unknown step $s (${all[*]})" >&2; exit 2 ;;
  esac
done
for s in "${steps[@]}"; do
  echo "== cross: $s"
  start=$SECONDS
  cmake --preset "$s" >/dev/null
  status=0
  cmake --build --preset "$s" -j"$jobs"
  ctest --preset "$s" -j"$jobs" || status=$?
  if [ "$s" = mingw ]; then
    # Wine's server for the build's prefix, which would linger a while.
    WINEPREFIX="$PWD/build-mingw/wineprefix" wineserver -k 2>/dev/null || true
  fi
  [ "$status" = 0 ]
  echo "== cross: $s passed in $((SECONDS - start)) s"
done
