#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The hardening step of CI, through the presets of CMakePresets.json:
#  asan        the core's unit tests and fuzz findings under AddressSanitizer
#              and UndefinedBehaviorSanitizer (no recovery: the first fault
#              fails), and the hostile-call table and the headless fault
#              tests in a real GIMP with the sanitized plug-ins (any
#              sanitizer report, leaks included, fails);
#  fuzz        every libFuzzer target once over its seed corpus, then each
#              for a fixed time from it, side by side;
#  tsan        the render recipe's threads and the command line's
#              (compression, progress, reading beside the pattern) under
#              ThreadSanitizer.
# The sanitized builds use clang: its UBSan also catches pointer arithmetic
# outside an object, which GCC's does not.  Exits non-zero on any failure.
#
#   QUILLMOOR_FUZZ_SECONDS  time per fuzz target (default 20)
#   QUILLMOOR_NO_GIMP=1     leave out the GIMP tests with sanitized plug-ins
#   QUILLMOOR_JOBS          jobs for the builds and tests (default: the processors)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

jobs=${QUILLMOOR_JOBS:-$(nproc 2>/dev/null || echo 2)}

plugins=ON
if [ "${QUILLMOOR_NO_GIMP:-0}" = 1 ] || ! pkg-config --exists gimp-2.0 2>/dev/null \
   || ! command -v gimp-console-2.10 >/dev/null; then
  plugins=OFF
fi

echo "== hardening: asan"
cmake --preset asan -DQUILLMOOR_BUILD_PLUGINS=$plugins >/dev/null
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs"

echo "== hardening: fuzz, ${QUILLMOOR_FUZZ_SECONDS:-20} s each"
cmake --preset fuzz -DQUILLMOOR_FUZZ_SECONDS="${QUILLMOOR_FUZZ_SECONDS:-20}" >/dev/null
cmake --build --preset fuzz -j"$jobs"
ctest --preset fuzz -j"$jobs"
ctest --preset fuzz-timed

echo "== hardening: tsan"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$jobs"
ctest --preset tsan -j"$jobs"
echo "== hardening: passed"
