#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The slow corners of the accepted ranges at photo size, timed from the
# command line: quillmoor-render over a --canvas, PNG written, median of
# RUNS.  Usage: bench/corners.sh RENDER [CPUS] (CPUS for taskset -c, e.g.
# 0,1; all processors when left out).  LIMIT (seconds, 120) ends a run
# that takes longer; it is reported as "> LIMIT".  ONLY (an extended
# regular expression) keeps the corners whose names it matches.
set -eu
render=$1
cpus=${2:-}
runs=${RUNS:-3}
limit=${LIMIT:-120}
only=${ONLY:-}
canvas=${CANVAS:-4000x3000}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
run () {
  if [ -n "$cpus" ]; then
    set -- taskset -c "$cpus" "$@"
  fi
  start=$(date +%s.%N)
  if timeout "$limit" "$@" >/dev/null 2>&1; then
    end=$(date +%s.%N)
    echo "$start $end" | awk '{ printf "%.2f\n", $2 - $1 }'
  else
    echo "> $limit"
  fi
}
corner () {
  name=$1
  shift
  if [ -n "$only" ] && ! printf '%s\n' "$name" | grep -Eq -- "$only"; then
    return 0
  fi
  times=""
  i=0
  while [ "$i" -lt "$runs" ]; do
    t=$(run "$render" "$@" --canvas "$canvas" --seed 1 --quiet "$out/out.png")
    times="$times $t"
    case $t in ">"*) break ;; esac
    i=$((i + 1))
  done
  median=$(echo "$times" | tr ' ' '\n' | grep -v '^$' | grep -v '>' | sort -n \
           | awk '{ a[NR] = $1 } END { if (NR) print a[int ((NR + 1) / 2)] }')
  case $times in *">"*) median="> $limit" ;; esac
  printf '| %s | %s s | %s |\n' "$name" "$median" "$times"
}
corner "Grass 1000, 1 / 1" grass --density 1000 --length 1 --width 1
corner "Grass 1000, 30 / 3" grass --density 1000 --length 30 --width 3
corner "Grass 1000, 1000 / 1000" grass --density 1000 --length 1000 --width 1000
corner "Grass 1000, 1 / 1000" grass --density 1000 --length 1 --width 1000
corner "Grass 1000, 1000 / 1" grass --density 1000 --length 1000 --width 1
corner "Grass 1000, 5 / 1" grass --density 1000 --length 5 --width 1
corner "Sprawl 1000, size 1" sprawl --density 1000 --size 1
corner "Sprawl 1000, size 5" sprawl --density 1000 --size 5
corner "Sprawl 1000, size 1000" sprawl --density 1000 --size 1000
corner "Blob 1000, size 1" blob --density 1000 --size 1
corner "Blob 1000, size 3" blob --density 1000 --size 3
corner "Blob 1000, size 10" blob --density 1000 --size 10
corner "Blob 1000, size 1000" blob --density 1000 --size 1000
corner "Blob 1000, size 5" blob --density 1000 --size 5
