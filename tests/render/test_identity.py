#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""quillmoor-render paints the very pixels the plug-ins paint: each filter
runs in a real headless GIMP with its process clock frozen (faketime), and
the command line renders the same source with --seed set to that clock."""

import argparse
import calendar
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "gimp"))
import qmgimp as q  # noqa: E402

RENDER = None
SKIPPED = 77    # CTest's SKIP_RETURN_CODE for this test

DEFAULT_PALETTE = [102, 51, 0, 153, 153, 102, 51, 102, 0, 0, 0, 0]
CUSTOM_PALETTE = [30, 60, 20, 200, 180, 90, 10, 120, 40, 90, 20, 10]
CUSTOM_COLOURS = ["--bg", "30,60,20", "--color1", "#c8b45a", "--color2", "10,120,40",
                  "--color3", "#5a140a"]

# One GIMP per filter, since GIMP wraps one plug-in executable at a time.
# Each case: (source width, height, channels, selection or None,
#             the filter's own arguments or None for its defaults (a
#             last-values run with nothing stored), palette, CLI options).
# The last case of each filter passes all of its own arguments.
FILTERS = {
    "grass": ("Quillmoor-Grass", "quillmoor-grass", "2021-01-01 00:00:00", [
        (120, 90, 3, None, None, None, []),
        (80, 60, 4, (12, 7, 50, 40), [10, 2, 30, 1.5, -0.25], CUSTOM_PALETTE,
         ["--length", "10", "--width", "2", "--density", "30", "--bright-scale", "1.5",
          "--bright-offset", "-0.25"] + CUSTOM_COLOURS),
    ]),
    "sprawl": ("Quillmoor-Sprawl", "quillmoor-sprawl", "2022-06-15 12:34:56", [
        (120, 90, 3, None, None, None, []),
        # A selection over three rows of tiles, starting inside the first.
        (200, 150, 3, (13, 50, 150, 90), None, None, []),
        (80, 60, 4, (5, 9, 70, 45), [120, 10, 0.8, 0.05], DEFAULT_PALETTE,
         ["--density", "120", "--size", "10", "--bright-scale", "0.8",
          "--bright-offset", "0.05"]),
    ]),
    "blob": ("Quillmoor-Blob", "quillmoor-blob", "2019-11-30 23:59:59", [
        (120, 90, 3, None, None, None, []),
        (80, 60, 3, (0, 20, 80, 40), [60, 12, 0.3, 0.2], CUSTOM_PALETTE,
         ["--density", "60", "--size", "12", "--bright-scale", "0.3",
          "--bright-offset", "0.2"] + CUSTOM_COLOURS),
    ]),
}


def noise(width, height, channels, seed):
    """Random pixels; with alpha, fully transparent and opaque ones too."""
    rnd = random.Random(seed)
    data = bytearray(rnd.randrange(256) for _ in range(width * height * channels))
    if channels == 4:
        for i in range(3, len(data), 4):
            data[i] = rnd.choice((0, 255, rnd.randrange(256)))
    return q.Pixels(width, height, channels, bytes(data))


class Identity(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="quillmoor-identity-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, True)

    def cli(self, pattern, seed, src, options, box):
        out = os.path.join(self.dir, "cli.png")
        args = [RENDER, pattern, "--seed", str(seed)] + options
        if box:
            args += ["--region", "%d,%d,%d,%d" % box]
        r = subprocess.run(args + [src, out], capture_output=True, text=True,
                           stdin=subprocess.DEVNULL, timeout=120)
        self.assertEqual((r.returncode, r.stderr), (0, ""), args)
        with open(out, "rb") as f:
            return q.decode_png(f.read())

    def check_filter(self, pattern):
        proc, exe, clock, cases = FILTERS[pattern]
        epoch = calendar.timegm(time.strptime(clock, "%Y-%m-%d %H:%M:%S"))
        env = {"GIMP_PLUGIN_DEBUG_WRAP": exe,
               "GIMP_PLUGIN_DEBUG_WRAPPER":
                   # Without '@' libfaketime stops the clock at that instant.
                   'env TZ=UTC0 FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f "%s"' % clock}
        with q.GimpSession(plugins=q.plugins(exe), env=env, name="identity-" + pattern,
                           artifacts=q.Config.artifacts) as s:
            for n, (w, h, channels, box, own, palette, options) in enumerate(cases):
                with self.subTest(pattern=pattern, case=n, options=options, box=box):
                    src_pix = noise(w, h, channels, 10 * sum(map(ord, pattern)) + n)
                    src = os.path.join(self.dir, "src.png")
                    with open(src, "wb") as f:
                        f.write(q.encode_png(src_pix))

                    img, layer = s.image_from_pixels(src_pix)
                    if box:
                        s.select_rect(img, *box)
                    if own is None:
                        # Script-Fu wants every argument; this run mode reads none.
                        ignored = [0] * (len(cases[-1][4]) + len(DEFAULT_PALETTE))
                        s.pdb(proc, q.RUN_WITH_LAST_VALS, img, layer, *ignored)
                    else:
                        s.pdb(proc, q.RUN_NONINTERACTIVE, img, layer, *own, *palette)
                    plugin = s.read_pixels(layer)
                    s.delete_image(img)

                    self.assertNotEqual(plugin.data, src_pix.data, "the plug-in painted nothing")
                    ours = self.cli(pattern, epoch, src, options, box)
                    self.assertEqual((ours.width, ours.height, ours.channels),
                                     (plugin.width, plugin.height, plugin.channels))
                    diff = ours.changed(plugin)
                    self.assertEqual(len(diff), 0, "%d pixels differ, e.g. %s"
                                     % (len(diff), sorted(diff)[:5]))
                    # The seed is what makes them agree, not chance.
                    other = self.cli(pattern, epoch + 1, src, options, box)
                    self.assertNotEqual(other.data, plugin.data)

    def test_grass(self):
        self.check_filter("grass")

    def test_sprawl(self):
        self.check_filter("sprawl")

    def test_blob(self):
        self.check_filter("blob")


if __name__ == "__main__":
    ap = argparse.ArgumentParser(add_help=False)
    ap.add_argument("--render", required=True, help="the quillmoor-render executable")
    args, rest = ap.parse_known_args()
    RENDER = os.path.abspath(args.render)
    # Reported to CTest as skipped rather than passed.
    for tool in ("faketime", q.GIMP):
        if shutil.which(tool) is None:
            print("skipped: %s is not installed" % tool)
            sys.exit(SKIPPED)
    q.main(rest)
