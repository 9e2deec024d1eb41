#!/usr/bin/env bash
# The build a packager runs, as the README gives it, on a machine with only
# the build dependencies: GoogleTest and Google Benchmark are hidden from
# CMake, and the install goes into a staging folder (DESTDIR) instead of
# the system.  Fails unless it configures, builds and installs the four
# plug-ins and quillmoor-render.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
dir=build-packager
jobs=$(nproc 2>/dev/null || echo 2)
rm -rf "$dir"

cmake -S . -B "$dir" --no-warn-unused-cli -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
      -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
cmake --build "$dir" -j"$jobs"
DESTDIR="$PWD/$dir/staging" cmake --install "$dir" >/dev/null

missing=0
for f in quillmoor-grass quillmoor-sprawl quillmoor-blob quillmoor-colors quillmoor-render; do
  if ! find "$dir/staging" -type f -name "$f" -perm -u+x | grep -q .; then
    echo "packager: $f was not installed" >&2
    missing=1
  fi
done
[ "$missing" = 0 ]
echo "packager: plain build and install passed without the test libraries"
