#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A Debian root tree with GIMP 3, for building and testing the GIMP 3
# plug-ins on a Debian 12 machine: Debian 13 (trixie, GIMP 3.0) or Debian 14
# (forky, GIMP 3.2).  Needs root and mmdebstrap.
#
#   scripts/gimp3-tree.sh [--suite trixie|forky] path
#       Prints the tree's folder, making it first when it is missing.
#   scripts/gimp3-tree.sh [--suite trixie|forky] run [--bind HOST:TREE] [--ro-bind HOST:TREE] [--scratch] -- COMMAND...
#       Runs COMMAND inside the tree with a clean environment (PATH, HOME=/root,
#       LANG=C.UTF-8 and the variables given as NAME=VALUE before COMMAND).
#       The checkout is mounted read-only at /src.  The mounts and every
#       process started live in a namespace of their own, so they end with
#       COMMAND, whatever way it ends.  --scratch throws away what COMMAND
#       writes into the tree itself.
#
# The tree lives outside the checkout, in
# ${QUILLMOOR_TREE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillmoor}/SUITE-<hash>,
# the hash taken over the suite and the package list, so a changed list makes
# a new tree.  It comes from the mirror this machine's own apt uses.  The
# suite defaults to $QUILLMOOR_GIMP3_SUITE, else trixie.
set -euo pipefail

CHECKOUT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SUITE=${QUILLMOOR_GIMP3_SUITE:-trixie}
if [ "${1:-}" = --suite ]; then SUITE=${2:?--suite needs a name}; shift 2; fi
case $SUITE in
  trixie|forky) ;;
  *) echo "gimp3-tree: unknown suite $SUITE (trixie or forky)" >&2; exit 2 ;;
esac
PACKAGES=(gimp libgimp-3.0-dev gir1.2-gimp-3.0 python3-gi build-essential cmake
          pkg-config gettext xvfb xauth xdotool imagemagick fonts-dejavu-core
          locales dpkg-dev file libpng-dev libjpeg-dev zlib1g-dev)

cache=${QUILLMOOR_TREE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillmoor}
hash=$(printf '%s\n' "$SUITE" "${PACKAGES[@]}" | sha256sum | cut -c1-12)
TREE=$cache/$SUITE-$hash

die() { echo "gimp3-tree: $*" >&2; exit 1; }

# The first deb URI of the host's own sources, deb822 or one-line style.
host_mirror() {
  local f uri=
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -r "$f" ] || continue
    uri=$(awk '/^URIs:/ && $2 !~ /security/ {print $2; exit}' "$f")
    [ -n "$uri" ] && break
  done
  if [ -z "$uri" ]; then
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -r "$f" ] || continue
      uri=$(awk '$1 == "deb" && $0 !~ /security/ {
                   for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/) { print $i; exit } }' "$f")
      [ -n "$uri" ] && break
    done
  fi
  [ -n "$uri" ] || die "no Debian mirror found in the apt sources"
  echo "$uri"
}

make_tree() {
  [ -d "$TREE" ] && return 0
  [ "$(id -u)" -eq 0 ] || die "making the tree needs root"
  command -v mmdebstrap >/dev/null || die "mmdebstrap is not installed (scripts/deps.sh)"
  mkdir -p "$cache"
  # One maker at a time; the others wait and then find the tree made.
  exec 9>"$TREE.lock"
  flock 9
  if [ ! -d "$TREE" ]; then
    local tmp="$TREE.tmp.$$"
    rm -rf "$TREE".tmp.*
    local include
    include=$(IFS=,; echo "${PACKAGES[*]}")
    echo "gimp3-tree: making $TREE (about 90 s)" >&2
    # The testing suite's Release file on a mirror may be past its
    # validity date between two publications.
    local valid=()
    [ "$SUITE" = trixie ] || valid=(--aptopt='Acquire::Check-Valid-Until "false"')
    if ! mmdebstrap --quiet --variant=apt --include="$include" "${valid[@]}" \
         --aptopt='Acquire::Languages "none"' \
         --dpkgopt='path-exclude=/usr/share/man/*' \
         --dpkgopt='path-exclude=/usr/share/doc/*' \
         --dpkgopt='path-include=/usr/share/doc/*/copyright' \
         --customize-hook='echo "de_DE.UTF-8 UTF-8" > "$1/etc/locale.gen"' \
         --customize-hook='chroot "$1" locale-gen >/dev/null' \
         --customize-hook='mkdir -p "$1/src" "$1/scratch"' \
         "$SUITE" "$tmp" "$(host_mirror)" >&2; then
      rm -rf "$tmp"
      die "mmdebstrap failed"
    fi
    mv "$tmp" "$TREE"
  fi
  flock -u 9
  exec 9>&-
}

run_in_tree() {
  local binds=() scratch=0
  while [ $# -gt 0 ]; do
    case $1 in
      --bind|--ro-bind) binds+=("$1" "$2"); shift 2 ;;
      --scratch) scratch=1; shift ;;
      --) shift; break ;;
      *) break ;;
    esac
  done
  [ $# -gt 0 ] || die "run: no command"
  [ "$(id -u)" -eq 0 ] || die "running in the tree needs root"
  make_tree
  local vars=(PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8)
  while [ $# -gt 0 ] && [[ $1 == [A-Za-z_]*=* ]]; do vars+=("$1"); shift; done

  # Mounts made in a private mount namespace vanish with it, and the PID
  # namespace ends every process the command leaves behind.  With
  # --scratch the tree is seen through an overlay whose writes (a package
  # installed, say) are thrown away afterwards.
  local root=$TREE setup="set -e" tmp=
  if [ $scratch = 1 ]; then
    tmp=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-tree.XXXXXX")
    mkdir "$tmp/upper" "$tmp/work" "$tmp/root"
    root=$tmp/root
    setup+="; mount -t overlay overlay -o 'lowerdir=$TREE,upperdir=$tmp/upper,workdir=$tmp/work' '$root'"
  fi
  setup+="; mount -t proc proc '$root/proc'"
  setup+="; mount --bind '$CHECKOUT' '$root/src'; mount -o remount,bind,ro '$root/src'"
  local i
  for ((i = 0; i < ${#binds[@]}; i += 2)); do
    local host=${binds[i+1]%%:*} inside=${binds[i+1]#*:}
    mkdir -p "$host" "$TREE/$inside"
    setup+="; mount --bind '$host' '$root/$inside'"
    [ "${binds[i]}" = --ro-bind ] && setup+="; mount -o remount,bind,ro '$root/$inside'"
  done
  local status=0
  unshare --mount --pid --fork \
    sh -c "$setup; exec chroot '$root' env -i \"\$@\"" sh "${vars[@]}" "$@" || status=$?
  [ -z "$tmp" ] || rm -rf "$tmp"
  return $status
}

case ${1:-} in
  path) make_tree; echo "$TREE" ;;
  run) shift; run_in_tree "$@" ;;
  *) sed -n '3,21p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac
