#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""quillmoor-render for print and cutting: SVG output of the flat pattern,
and canvases measured on paper with the resolution recorded in every
format."""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "gimp"))
import qmgimp as q  # noqa: E402  (PNG reading, standard library only)

RENDER = None
RSVG = shutil.which("rsvg-convert")
PALETTE = ["--bg", "#102030", "--color1", "#c80000", "--color2", "#00c800",
           "--color3", "#0000c8"]
COLOURS = [(0x10, 0x20, 0x30), (200, 0, 0), (0, 200, 0), (0, 0, 200)]
FLAT = ["--bright-scale", "0", "--bright-offset", "0"]


def nearest(pixel):
    return min(range(4), key=lambda i: sum((pixel[k] - COLOURS[i][k]) ** 2 for k in range(3)))


def jpeg_density(blob):
    """(unit, x, y) of a JPEG's JFIF header."""
    assert blob[2:4] == b"\xff\xe0" and blob[6:11] == b"JFIF\0", blob[:12]
    return struct.unpack(">BHH", blob[13:18])


def tiff_resolution(blob):
    """(unit, x, y) of a TIFF's first directory, x and y as fractions."""
    order = "<" if blob[:2] == b"II" else ">"
    at = struct.unpack(order + "I", blob[4:8])[0]
    count = struct.unpack(order + "H", blob[at:at + 2])[0]
    tags = {}
    for i in range(count):
        tag, kind, n, value = struct.unpack(order + "HHII", blob[at + 2 + 12 * i:at + 14 + 12 * i])
        if kind == 3:
            value = struct.unpack(order + "H", blob[at + 10 + 12 * i:at + 12 + 12 * i])[0]
        tags[tag] = (kind, value)
    def rational(tag):
        kind, offset = tags[tag]
        num, den = struct.unpack(order + "II", blob[offset:offset + 8])
        return num / den
    return tags[296][1], rational(282), rational(283)


class Print(unittest.TestCase):

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quillmoor-print-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def run_cli(self, *args):
        return subprocess.run([RENDER] + [str(a) for a in args], capture_output=True,
                              text=True, timeout=300)

    def render(self, *args):
        r = self.run_cli(*args)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r

    def read_png(self, path):
        with open(path, "rb") as f:
            return q.decode_png(f.read())

    def test_svg_matches_the_flat_render(self):
        if not RSVG:
            self.skipTest("rsvg-convert is not installed (librsvg2-bin)")
        for pattern in ("grass", "sprawl", "blob"):
            with self.subTest(pattern=pattern):
                common = [pattern, "--seed", "11", "--canvas", "240x160", "-q"] + PALETTE
                self.render(*common, self.path("p.svg"))
                self.render(*common, *FLAT, self.path("flat.png"))
                with open(self.path("p.svg")) as f:
                    svg = f.read()
                fills = set(re.findall(r'fill="(#[0-9a-f]{6})"', svg))
                self.assertEqual(fills, {"#%02x%02x%02x" % c for c in COLOURS})
                self.assertIn('viewBox="0 0 240 160"', svg)
                subprocess.run([RSVG, "-w", "240", "-h", "160", "-o", self.path("svg.png"),
                                self.path("p.svg")], check=True)
                drawn, flat = self.read_png(self.path("svg.png")), self.read_png(self.path("flat.png"))
                self.assertEqual((drawn.width, drawn.height), (240, 160))
                same = 0
                for i in range(240 * 160):
                    a = flat.data[3 * i:3 * i + 3]
                    b = drawn.data[drawn.channels * i:drawn.channels * i + 3]
                    same += nearest(a) == nearest(b)
                self.assertGreaterEqual(same / (240 * 160), 0.90, pattern)

    def test_svg_of_a_region_is_the_region_pattern(self):
        """An SVG holds the region's own pattern: the same as over a canvas
        of the region's size, whatever the image around it."""
        self.render("sprawl", "--canvas", "300x200", "-q", self.path("in.png"))
        self.render("blob", "--seed", "4", "--region", "50,20,120,90", "-q",
                    self.path("in.png"), self.path("region.svg"))
        self.render("blob", "--seed", "4", "--canvas", "120x90", "-q", self.path("canvas.svg"))
        with open(self.path("region.svg"), "rb") as a, open(self.path("canvas.svg"), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_paper_sizes_and_resolution_in_every_format(self):
        cases = [("30x20cm", None, (3543, 2362), 300, ("30cm", "20cm")),
                 ("210x297mm", "150", (1240, 1754), 150, ("210mm", "297mm")),
                 ("4x3in", "72", (288, 216), 72, ("4in", "3in"))]
        for canvas, dpi, size, want_dpi, paper in cases:
            with self.subTest(canvas=canvas, dpi=dpi):
                extra = ["--dpi", dpi] if dpi else []
                self.render("grass", "--seed", "2", "--canvas", canvas, *extra, "-q",
                            self.path("p.svg"))
                with open(self.path("p.svg")) as f:
                    head = f.read(400)
                self.assertIn('width="%s" height="%s" viewBox="0 0 %d %d"' % (paper + size), head)
                if size[0] > 2000:
                    continue   # the raster formats once, below, at a smaller size
        self.render("grass", "--seed", "2", "--canvas", "4x3in", "--dpi", "72", "-q",
                    self.path("p.png"))
        pix = self.read_png(self.path("p.png"))
        self.assertEqual((pix.width, pix.height), (288, 216))
        with open(self.path("p.png"), "rb") as f:
            blob = f.read()
        at = blob.index(b"pHYs")
        self.assertEqual(struct.unpack(">IIB", blob[at + 4:at + 13]), (2835, 2835, 1))
        self.render("grass", "--seed", "2", "--canvas", "4x3in", "--dpi", "72", "-q",
                    self.path("p.jpg"))
        with open(self.path("p.jpg"), "rb") as f:
            self.assertEqual(jpeg_density(f.read()), (1, 72, 72))
        self.render("grass", "--seed", "2", "--canvas", "4x3in", "--dpi", "72", "-q",
                    self.path("p.tif"))
        with open(self.path("p.tif"), "rb") as f:
            self.assertEqual(tiff_resolution(f.read()), (2, 72.0, 72.0))

    def test_a_30_by_20_cm_canvas_at_300_dpi(self):
        self.render("blob", "--seed", "1", "--canvas", "30x20cm", "--dpi", "300", "-q",
                    self.path("p.png"))
        with open(self.path("p.png"), "rb") as f:
            blob = f.read(64)
        self.assertEqual(struct.unpack(">II", blob[16:24]), (3543, 2362))

    def test_dpi_alone_is_recorded_and_pixels_stay(self):
        self.render("blob", "--seed", "1", "--canvas", "64x48", "-q", self.path("plain.png"))
        self.render("blob", "--seed", "1", "--canvas", "64x48", "--dpi", "600", "-q",
                    self.path("dpi.png"))
        self.assertEqual(self.read_png(self.path("plain.png")).data,
                         self.read_png(self.path("dpi.png")).data)
        with open(self.path("plain.png"), "rb") as f:
            self.assertNotIn(b"pHYs", f.read())
        self.render("blob", "--seed", "1", "--canvas", "60x30", "--dpi", "600", "-q",
                    self.path("p.svg"))
        with open(self.path("p.svg")) as f:
            self.assertIn('width="0.1in" height="0.05in"', f.read(400))

    def test_pixel_1_is_the_plain_pattern(self):
        for pattern in ("grass", "sprawl", "blob"):
            with self.subTest(pattern=pattern):
                self.render(pattern, "--seed", "9", "--canvas", "90x70", "-q", self.path("a.png"))
                self.render(pattern, "--seed", "9", "--canvas", "90x70", "--pixel", "1", "-q",
                            self.path("b.png"))
                self.assertEqual(self.read_png(self.path("a.png")).data,
                                 self.read_png(self.path("b.png")).data)

    def assert_squares(self, pix, n, x0=0, y0=0, w=None, h=None):
        """Every n x n square from (x0, y0) in one colour (those cut by the
        edges too), and more than one colour in all."""
        w, h = w or pix.width, h or pix.height
        c = pix.channels
        at = lambda x, y: pix.data[(y * pix.width + x) * c:(y * pix.width + x) * c + 3]
        seen = set()
        for sy in range(y0, y0 + h, n):
            for sx in range(x0, x0 + w, n):
                first = at(sx, sy)
                seen.add(first)
                for y in range(sy, min(sy + n, y0 + h)):
                    for x in range(sx, min(sx + n, x0 + w)):
                        self.assertEqual(at(x, y), first, (n, x, y))
        self.assertGreater(len(seen), 1)

    def test_pixel_lays_the_pattern_on_squares(self):
        for pattern, n, size, extra in [("grass", 4, "101x75", []), ("sprawl", 7, "100x70", []),
                                        ("blob", 3, "64x64", ["--tile"]),
                                        ("grass", 10, "95x61", ["--tile"])]:
            with self.subTest(pattern=pattern, n=n, extra=extra):
                self.render(pattern, "--seed", "3", "--canvas", size, "--pixel", n, *extra,
                            *FLAT, *PALETTE, "-q", self.path("p.png"))
                self.assert_squares(self.read_png(self.path("p.png")), n)
        # A region's squares start at its own corner; outside it the image stays.
        self.render("blob", "--seed", "1", "--canvas", "80x60", "-q", self.path("in.png"))
        self.render("blob", "--seed", "3", "--pixel", "5", "--region", "13,7,41,33", *FLAT,
                    *PALETTE, "-q", self.path("in.png"), self.path("out.png"))
        before, after = self.read_png(self.path("in.png")), self.read_png(self.path("out.png"))
        self.assert_squares(after, 5, 13, 7, 41, 33)
        self.assertEqual(before.data[:7 * 80 * 3], after.data[:7 * 80 * 3])

    def test_pixel_svg_keeps_exact_squares(self):
        if not RSVG:
            self.skipTest("rsvg-convert is not installed (librsvg2-bin)")
        common = ["sprawl", "--seed", "5", "--pixel", "6", "--canvas", "200x150", "-q"] + PALETTE
        self.render(*common, self.path("p.svg"))
        self.render(*common, *FLAT, self.path("flat.png"))
        with open(self.path("p.svg")) as f:
            svg = f.read()
        data = re.findall(r' d="([^"]*)"', svg)
        self.assertTrue(data)
        self.assertFalse([d for d in data if "C" in d], "squares drawn with curves")
        subprocess.run([RSVG, "-w", "200", "-h", "150", "-o", self.path("svg.png"),
                        self.path("p.svg")], check=True)
        drawn, flat = self.read_png(self.path("svg.png")), self.read_png(self.path("flat.png"))
        same = sum(nearest(flat.data[3 * i:3 * i + 3])
                   == nearest(drawn.data[drawn.channels * i:drawn.channels * i + 3])
                   for i in range(200 * 150))
        self.assertGreaterEqual(same / (200 * 150), 0.995)

    def test_bad_values_name_the_option(self):
        cases = [(["--pixel", "0"], "--pixel"), (["--pixel", "101"], "--pixel"),
                 (["--pixel", "x"], "--pixel"),(["--dpi", "0"], "--dpi"), (["--dpi", "2401"], "--dpi"),
                 (["--dpi", "x"], "--dpi"), (["--dpi", ""], "--dpi"),
                 (["--canvas", "0x20cm"], "--canvas"), (["--canvas", "30x-2cm"], "--canvas"),
                 (["--canvas", "30x20ft"], "--canvas"), (["--canvas", "cm"], "--canvas"),
                 (["--canvas", "600x600cm", "--dpi", "2400"], "--canvas")]
        for args, option in cases:
            with self.subTest(args=args):
                r = self.run_cli("blob", *args, self.path("x.png"))
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertTrue(r.stderr.startswith("quillmoor-render: " + option), r.stderr)
                self.assertFalse(os.path.exists(self.path("x.png")))


def main():
    global RENDER
    ap = argparse.ArgumentParser(add_help=False)
    ap.add_argument("--render", required=True, help="the quillmoor-render executable")
    args, rest = ap.parse_known_args()
    RENDER = os.path.abspath(args.render)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
