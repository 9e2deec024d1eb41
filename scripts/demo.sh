#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the plug-ins and quillmoor-render, installs them for you (the
# plug-ins into your GIMP 2.10 profile, the command line into ~/.local/bin),
# paints the bundled sample with each filter in a headless GIMP and once with
# the command line.  Results go to out/.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)

scripts/deps.sh
# Its own build folder: the per-user install configures it for the profile.
scripts/install-user.sh build-demo

mkdir -p out
in="$root/data/sample.png"
out="$root/out"

# A palette as the palette dialog stores it: the flag, then background and
# three pattern colours.  Filters run with last values pick it up.
snow_palette='#(1 0 0 0 220 0 0 0 222 0 0 0 228 0 0 0 165 0 0 0 170 0 0 0 178 0 0 0 110 0 0 0 116 0 0 0 122 0 0 0 48 0 0 0 52 0 0 0 58 0 0 0)'

scheme="
(define (qm-load) (car (gimp-file-load RUN-NONINTERACTIVE \"$in\" \"$in\")))
(define (qm-save img name)
  (let ((path (string-append \"$out/\" name \".png\")))
    (file-png-save-defaults RUN-NONINTERACTIVE img (car (gimp-image-get-active-drawable img)) path path)
    (gimp-image-delete img)))
(define (qm-drw img) (car (gimp-image-get-active-drawable img)))
(let ((img (qm-load)))
  (Quillmoor-Grass RUN-NONINTERACTIVE img (qm-drw img) 30 3 20 1.0 0.0 102 51 0 153 153 102 51 102 0 0 0 0)
  (qm-save img \"grass\"))
(let ((img (qm-load)))
  (Quillmoor-Sprawl RUN-NONINTERACTIVE img (qm-drw img) 40 50 0.5 0.0 102 51 0 153 153 102 51 102 0 0 0 0)
  (qm-save img \"sprawl\"))
(let ((img (qm-load)))
  (Quillmoor-Blob RUN-NONINTERACTIVE img (qm-drw img) 40 40 0.5 0.1 102 51 0 153 153 102 51 102 0 0 0 0)
  (qm-save img \"blob\"))
(gimp-procedural-db-set-data \"quillmoor_colors\" 52 $snow_palette)
(let ((img (qm-load)))
  (Quillmoor-Blob RUN-WITH-LAST-VALS img (qm-drw img) 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0)
  (qm-save img \"blob-snow-palette\"))
"

rm -f "$out"/{grass,sprawl,blob,blob-snow-palette}.png
timeout 300 gimp-console-2.10 -i -d -f --stack-trace-mode=never \
  -b "$scheme" -b '(gimp-quit 0)' 2> "$out/gimp.log" || true

for name in grass sprawl blob blob-snow-palette; do
  if [ ! -s "$out/$name.png" ]; then
    echo "demo failed: $out/$name.png was not written; see $out/gimp.log" >&2
    exit 1
  fi
done
# The command line paints the same camouflage without GIMP.
render=build-demo/tools/render/quillmoor-render
rm -f "$out/render-blob.png"
"$render" blob --seed 7 --size 16 --bright-scale 1 --region 100,0,140,156 --quiet \
  docs/sample.jpg "$out/render-blob.png"
cp "$in" "$out/sample.png"
if command -v montage >/dev/null; then
  montage -label '%t' "$out"/{sample,grass,sprawl,blob,blob-snow-palette}.png \
    -tile 5x1 -geometry +4+4 "$out/contact-sheet.png"
fi
echo "Wrote the demo pictures to $out:"
ls -1 "$out"/*.png
