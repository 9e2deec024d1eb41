#!/usr/bin/env bash
# Regenerates the pictures of the help pages: the bundled sample before and
# after each filter at its default settings, and Blob with a custom palette,
# painted by the built plug-ins in a headless GIMP of its own.
#   help/make-pictures.sh [build-dir]
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An isolated GIMP: its own profile, created by its first start.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache \
       XDG_DATA_HOME=$work/data GIMP2_DIRECTORY=$work/gimp LC_ALL=C.UTF-8 LANGUAGE=
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
gimp=(timeout 300 gimp-console-2.10 -i -d -f --stack-trace-mode=never)
"${gimp[@]}" -b '(gimp-quit 0)' >/dev/null 2>&1
for p in grass sprawl blob colors; do
  install -D -m 755 "$build/plugins/$p/quillmoor-$p" "$GIMP2_DIRECTORY/plug-ins/quillmoor-$p/quillmoor-$p"
done

in=$root/data/sample.png
palette='#(1 0 0 0 220 0 0 0 222 0 0 0 228 0 0 0 165 0 0 0 170 0 0 0 178 0 0 0 110 0 0 0 116 0 0 0 122 0 0 0 48 0 0 0 52 0 0 0 58 0 0 0)'
"${gimp[@]}" -b "
(define (qm-load) (car (gimp-file-load RUN-NONINTERACTIVE \"$in\" \"$in\")))
(define (qm-drw img) (car (gimp-image-get-active-drawable img)))
(define (qm-save img name)
  (let ((path (string-append \"$work/\" name \".png\")))
    (file-png-save-defaults RUN-NONINTERACTIVE img (qm-drw img) path path)
    (gimp-image-delete img)))
(let ((img (qm-load)))
  (Quillmoor-Grass RUN-NONINTERACTIVE img (qm-drw img) 30 3 20 1.0 0.0 102 51 0 153 153 102 51 102 0 0 0 0)
  (qm-save img \"grass\"))
(let ((img (qm-load)))
  (Quillmoor-Sprawl RUN-NONINTERACTIVE img (qm-drw img) 40 50 0.5 0.0 102 51 0 153 153 102 51 102 0 0 0 0)
  (qm-save img \"sprawl\"))
(let ((img (qm-load)))
  (Quillmoor-Blob RUN-NONINTERACTIVE img (qm-drw img) 40 40 0.5 0.1 102 51 0 153 153 102 51 102 0 0 0 0)
  (qm-save img \"blob\"))
(gimp-procedural-db-set-data \"quillmoor_colors\" 52 $palette)
(let ((img (qm-load)))
  (Quillmoor-Blob RUN-WITH-LAST-VALS img (qm-drw img) 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0)
  (qm-save img \"blob-palette\"))" -b '(gimp-quit 0)' >"$work/gimp.log" 2>&1

# Small pictures: half size, side by side with the sample, 64 colours.
small() { convert "$1" -resize 200x -depth 8 "$work/s-$(basename "$1")"; echo "$work/s-$(basename "$1")"; }
sheet() {
  local out=$1; shift
  mkdir -p "$(dirname "$out")"
  convert "$@" -bordercolor white -border 2 +append -colors 64 -strip "png8:$out"
}
for f in grass sprawl blob blob-palette; do
  [ -s "$work/$f.png" ] || { echo "GIMP wrote no $f.png:" >&2; cat "$work/gimp.log" >&2; exit 1; }
done
sample=$(small "$in")
for f in grass sprawl blob; do
  sheet "help/$f/images/$f.png" "$sample" "$(small "$work/$f.png")"
done
sheet help/colors/images/palette.png "$(small "$work/blob.png")" "$(small "$work/blob-palette.png")"
du -ch help/*/images/*.png
