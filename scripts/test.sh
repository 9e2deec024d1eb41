#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Build everything and run all tests (unit tests and real-GIMP tests).
# Installs missing Debian packages first when it can (root or sudo);
# set QUILLMOOR_NO_APT=1 to skip that.  The GIMP 3 tests run in two Debian
# trees, Debian 13 with GIMP 3.0 and Debian 14 with GIMP 3.2, made here on
# first use and kept for the next runs (root and mmdebstrap; about 90 s and
# 1.4 GB each under ~/.cache/quillmoor, or $QUILLMOOR_TREE_CACHE); set
# QUILLMOOR_SKIP_GIMP3=1 to skip them.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

[ "${QUILLMOOR_NO_APT:-0}" = 1 ] || scripts/deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
ctest_jobs=$(( jobs < 2 ? 2 : (jobs > 4 ? 4 : jobs) ))

# Both trees before the tests start, so that no test's time goes to making
# one; where they cannot be made the GIMP 3 tests say why and skip.
if [ "${QUILLMOOR_SKIP_GIMP3:-0}" != 1 ] && [ "$(id -u)" -eq 0 ] \
   && command -v mmdebstrap >/dev/null; then
  for suite in trixie forky; do scripts/gimp3-tree.sh --suite "$suite" path >/dev/null; done
fi

# The dev preset in build/: every test and the benchmarks built (GoogleTest
# is required here, where a packager's build leaves the unit tests out
# without it), and every test run but the benchmarks, which are run on
# their own (see README).
cmake --preset dev
cmake --build --preset dev -j"$jobs"
ctest --preset dev -j"$ctest_jobs" "$@"
