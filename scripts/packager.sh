#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The build a packager runs, as the README gives it, on a machine with only
# the build dependencies (the packager preset): GoogleTest and Google
# Benchmark are hidden from CMake, and the install goes into a staging
# folder (DESTDIR) instead of the system.  Fails unless it configures,
# builds and installs the four plug-ins and quillmoor-render.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs=${QUILLMOOR_JOBS:-$(nproc 2>/dev/null || echo 2)}
rm -rf build-packager

cmake --preset packager >/dev/null
cmake --build --preset packager -j"$jobs"
ctest --preset packager
echo "packager: plain build and install passed without the test libraries"
