#!/usr/bin/env bash
# The core beyond this machine's own build, each step in a build folder of
# its own:
#   simd-off  the core tests with the SSE2 paths switched off (plain paths);
#   arm64     the core and quillmoor-render cross-built with Debian's cross
#             compiler and arm64 multiarch packages, the core tests and
#             the command line's PNG writing run under qemu-user;
#   i386      the core tests built with Debian's i686 cross compiler and run
#             on this x86-64 machine.
# All three run the same core and render-recipe tests, the pinned render
# hashes among them, so each shows the same bytes as the default build.  GoogleTest for a
# foreign architecture is built here from Debian's sources
# (/usr/src/googletest).  The packages: scripts/deps.sh --cross-list, after
# dpkg --add-architecture for each of scripts/deps.sh --cross-architectures.
#
#   scripts/cross.sh [simd-off] [arm64] [i386]     (no argument: all three)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD
jobs=$(nproc 2>/dev/null || echo 2)
common=(-DQUILLMOOR_BUILD_PLUGINS=OFF -DQUILLMOOR_BUILD_BENCH=OFF
        -DCMAKE_BUILD_TYPE=RelWithDebInfo)

# The core's tests and those of the render recipe every host shares.
core_tests () {
  ctest --test-dir "$1" -L 'core|filters' -j"$jobs" --output-on-failure
}

# cross_build <arch> <triplet> [cmake options...]: a static GoogleTest for
# the architecture, then Quillmoor with it, in build-<arch>/quillmoor.
cross_build () {
  local toolchain=$root/cmake/cross/$2.cmake dir=$root/build-$1
  shift 2
  if [ ! -f "$dir/googletest/prefix/lib/libgtest.a" ]; then
    cmake -S /usr/src/googletest -B "$dir/googletest/build" \
          -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
          -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$dir/googletest/prefix" >/dev/null
    cmake --build "$dir/googletest/build" -j"$jobs" >/dev/null
    cmake --install "$dir/googletest/build" >/dev/null
  fi
  cmake -S . -B "$dir/quillmoor" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_PREFIX_PATH="$dir/googletest/prefix" "${common[@]}" "$@" >/dev/null
  cmake --build "$dir/quillmoor" -j"$jobs"
}

step_simd_off () {
  cmake -S . -B build-simd-off -DQUILLMOOR_SIMD=OFF -DQUILLMOOR_BUILD_RENDER=OFF \
        "${common[@]}" >/dev/null
  cmake --build build-simd-off -j"$jobs"
  core_tests build-simd-off
}

step_arm64 () {
  cross_build arm64 aarch64-linux-gnu
  readelf -h build-arm64/quillmoor/tools/render/quillmoor-render | grep -q AArch64
  # Tests that limit the process's address space would limit qemu's.
  QUILLMOOR_UNDER_EMULATOR=1 core_tests build-arm64/quillmoor
  # Built without ISA-L (not among the cross packages), so zlib makes every
  # PNG level: the same pixels at each, and the same bytes on one processor.
  local render=$root/build-arm64/quillmoor/tools/render/quillmoor-render
  local runner=$root/build-arm64/quillmoor/quillmoor-render-arm64
  printf '#!/bin/sh\nexec qemu-aarch64 "%s" "$@"\n' "$render" > "$runner"
  chmod +x "$runner"
  python3 -B tests/render/test_cli.py --render "$runner" -k compression
}

step_i386 () {
  cross_build i386 i686-linux-gnu -DQUILLMOOR_BUILD_RENDER=OFF
  core_tests build-i386/quillmoor
}

steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(simd-off arm64 i386)
for s in "${steps[@]}"; do
  case $s in
    simd-off|arm64|i386) ;;
    *) echo "cross.sh: unknown step $s (simd-off, arm64, i386)" >&2; exit 2 ;;
  esac
done
for s in "${steps[@]}"; do
  echo "== cross: $s"
  start=$SECONDS
  "step_${s/-/_}"
  echo "== cross: $s passed in $((SECONDS - start)) s"
done
