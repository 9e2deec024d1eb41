#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# wine-run.sh PREFIX PROGRAM [ARGUMENTS...]: run a Windows console program
# under Wine in the prefix PREFIX, made on first use.  Headless: no display
# is used, and Wine's offers to install Mono and Gecko are turned down.
# Wine's own server leaves a few seconds after its last program.
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  # Programs started side by side make the prefix once.  (The inner shell
  # expands WINEPREFIX.)
  # shellcheck disable=SC2016
  flock "$prefix.lock" sh -c \
    '[ -f "$WINEPREFIX/system.reg" ] || { wineboot --init >/dev/null 2>&1; wineserver --wait; }'
fi
exec wine "$@"
