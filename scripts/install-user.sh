#!/usr/bin/env bash
# Installs the built plug-ins into your own GIMP 2.10 profile, no root needed:
#   scripts/install-user.sh [build-dir]          install
#   scripts/install-user.sh --uninstall          remove them again
# The profile is $GIMP2_DIRECTORY when set, else ~/.config/GIMP/2.10.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
PLUGINS=(quillmoor-grass quillmoor-sprawl quillmoor-blob quillmoor-colors)
profile=${GIMP2_DIRECTORY:-$HOME/.config/GIMP/2.10}

if [ "${1:-}" = --uninstall ]; then
  for p in "${PLUGINS[@]}"; do rm -rf "$profile/plug-ins/$p"; done
  echo "Removed the Quillmoor plug-ins from $profile/plug-ins"
  exit 0
fi

build=${1:-build}

# A profile folder that exists before GIMP's first start makes GIMP skip its
# own set-up; let GIMP create it.
if [ ! -d "$profile" ] && command -v gimp-console-2.10 >/dev/null; then
  timeout 120 gimp-console-2.10 -i -d -f --stack-trace-mode=never \
    -b '(gimp-quit 0)' >/dev/null 2>&1 || true
fi

for p in "${PLUGINS[@]}"; do
  exe=$(find "$build/plugins" -type f -name "$p" -perm -u+x | head -n 1)
  if [ -z "$exe" ]; then
    echo "not built: $p (run: cmake --build $build)" >&2
    exit 1
  fi
  install -D -m 755 "$exe" "$profile/plug-ins/$p/$p"
done
echo "Installed the Quillmoor plug-ins into $profile/plug-ins"
