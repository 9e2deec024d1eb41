#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""quillmoor-render as a user runs it: options, patterns, alpha, regions,
seeds, output safety and progress.  No GIMP needed."""

import argparse
import os
import pty
import random
import resource
import shutil
import struct
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "gimp"))
import qmgimp as q  # noqa: E402  (PNG reading and writing, standard library only)
from scan_bomb import scan_bomb  # noqa: E402

RENDER = None
PHOTO = os.path.join(HERE, "data", "photo.jpg")
CMYK_PHOTO = os.path.join(HERE, "data", "cmyk.jpg")              # photo.jpg in CMYK
PROGRESSIVE_PHOTO = os.path.join(HERE, "data", "progressive.jpg")  # and progressive
GNU_TIME = "/usr/bin/time"

# Distinct colours, so that every output pixel tells which one painted it.
FLAT = ["--bright-scale", "0", "--bright-offset", "0",
        "--bg", "10,20,30", "--color1", "#c80000", "--color2", "0,200,0",
        "--color3", "#0000c8"]
FLAT_COLOURS = {(10, 20, 30), (200, 0, 0), (0, 200, 0), (0, 0, 200)}

# Settings small enough that a 64 x 48 image receives many shapes.
DENSE = {"grass": ["--length", "8", "--width", "2"],
         "sprawl": ["--size", "8", "--density", "100"],
         "blob": ["--size", "8"]}


def noise(width, height, channels, seed):
    rnd = random.Random(seed)
    return q.Pixels(width, height, channels,
                    bytes(rnd.randrange(256) for _ in range(width * height * channels)))


def crop(pix, x, y, w, h):
    c = pix.channels
    rows = [pix.data[((y + j) * pix.width + x) * c:((y + j) * pix.width + x + w) * c]
            for j in range(h)]
    return q.Pixels(w, h, c, b"".join(rows))


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png_claiming(width, height, colour_type, interlace=0):
    """A PNG of a few dozen bytes whose header declares width x height
    8-bit pixels and whose data fills a few rows at most."""
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type,
                                             0, 0, interlace))
            + png_chunk(b"IDAT", zlib.compress(b"\0" * 64)) + png_chunk(b"IEND", b""))


def jpeg_claiming(path, width, height):
    """The JPEG file at path with its frame header declaring width x height:
    its scan data fills a 48 x 32 image and no more."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    i = 2
    while data[i + 1] not in (0xC0, 0xC1, 0xC2):
        i += 2 + struct.unpack(">H", data[i + 2:i + 4])[0]
    struct.pack_into(">HH", data, i + 5, height, width)
    return bytes(data)


def png_chunks(blob):
    """{chunk type: data} of a PNG (the last of each type)."""
    out, i = {}, 8
    while i < len(blob):
        n, kind = struct.unpack(">I4s", blob[i:i + 8])
        out[kind] = blob[i + 8:i + 8 + n]
        i += 12 + n
    return out


def icc_profile(seed):
    """A display profile that image libraries accept: a header and one
    private tag of 64 bytes of noise."""
    profile = bytearray(208)
    struct.pack_into(">I4sI4s4s4s", profile, 0, len(profile), b"none", 0x02100000,
                     b"mntr", b"RGB ", b"XYZ ")
    profile[36:40] = b"acsp"
    struct.pack_into(">iii", profile, 68, 0xF6D6, 0x10000, 0xD32D)    # D50
    struct.pack_into(">I4sII", profile, 128, 1, b"qmzz", 144, 64)
    rnd = random.Random(seed)
    profile[144:] = bytes(rnd.randrange(256) for _ in range(64))
    return bytes(profile)


def with_jpeg_icc(path, profile):
    with open(path, "rb") as f:
        data = f.read()
    body = b"ICC_PROFILE\0\x01\x01" + profile
    return data[:2] + b"\xff\xe2" + struct.pack(">H", len(body) + 2) + body + data[2:]


def is_sanitized(exe):
    with open(exe, "rb") as f:
        return b"__asan_init" in f.read()


def colours(pix):
    c = pix.channels
    return {tuple(pix.data[i:i + 3]) for i in range(0, len(pix.data), c)}


class Cli(unittest.TestCase):

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quillmoor-render-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write_png(self, name, pix):
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(q.encode_png(pix))
        return path

    def read_png(self, path):
        with open(path, "rb") as f:
            return q.decode_png(f.read())

    def run_cli(self, *args, timeout=120, cwd=None):
        return subprocess.run([RENDER] + [str(a) for a in args], capture_output=True,
                              text=True, stdin=subprocess.DEVNULL, timeout=timeout, cwd=cwd)

    def run_measured(self, *args):
        """(completed process, peak resident KB) of one run, measured by GNU
        time around the tool alone.  Address space is capped at 1 GB, so
        that a tool that would fill gigabytes fails at once instead of
        taking the machine down."""
        report = self.path("peak.txt")

        def cap():
            resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))

        r = subprocess.run([GNU_TIME, "-f", "%M", "-o", report, RENDER]
                           + [str(a) for a in args], capture_output=True, text=True,
                           stdin=subprocess.DEVNULL, timeout=120,
                           preexec_fn=None if is_sanitized(RENDER) else cap)
        with open(report) as f:
            peak = int(f.read().split()[-1])
        os.unlink(report)
        return r, peak

    def render(self, *args):
        """Runs a render that must succeed quietly; returns its output pixels."""
        out = self.path("out-%d.png" % len(os.listdir(self.dir)))
        r = self.run_cli(*args, out)
        self.assertEqual((r.returncode, r.stderr), (0, ""), args)
        return self.read_png(out)

    def assert_dir_holds(self, names, label=""):
        """Nothing but `names` in the work folder: no temporary file left."""
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(names), label)

    # -- options -------------------------------------------------------------
    def test_bad_options_exit_2_with_one_line_naming_option_and_range(self):
        src = self.write_png("in.png", noise(20, 10, 3, 1))
        out = self.path("out.png")
        cases = [
            # (arguments, texts the message must contain)
            ([], ["PATTERN INPUT OUTPUT"]),
            (["blob", src], ["PATTERN INPUT OUTPUT"]),
            (["blob", src, out, "extra"], ["PATTERN INPUT OUTPUT"]),
            (["camo", src, out], ["PATTERN", "grass, sprawl or blob", '"camo"']),
            (["blob", "--frobnicate", src, out], ["--frobnicate"]),
            (["blob", "--density", "many", src, out], ["--density", "0 to 1000", '"many"']),
            (["grass", "--density=1001", src, out], ["--density", "0 to 1000"]),
            (["blob", "--density", "-1", src, out], ["--density", "0 to 1000"]),
            (["grass", "--length", "0", src, out], ["--length", "1 to 1000"]),
            (["grass", "--width", "2.5", src, out], ["--width", "1 to 1000"]),
            (["sprawl", "--size", "1001", src, out], ["--size", "1 to 1000"]),
            # A blob needs a stamp of at least one pixel, as in the plug-in.
            (["blob", "--size", "0", src, out], ["--size", "1 to 1000"]),
            (["blob", "--size", "-5", src, out], ["--size", "1 to 1000"]),
            (["blob", "--length", "5", src, out], ["--length", "grass only"]),
            (["sprawl", "--width", "5", src, out], ["--width", "grass only"]),
            (["grass", "--size", "5", src, out], ["--size", "sprawl and blob only"]),
            (["blob", "--bright-scale", "nan", src, out], ["--bright-scale", "-100 to 100"]),
            (["blob", "--bright-scale", "inf", src, out], ["--bright-scale", "-100 to 100"]),
            (["blob", "--bright-offset", "100.5", src, out], ["--bright-offset", "-100 to 100"]),
            (["blob", "--bright-offset", "0,5", src, out], ["--bright-offset"]),
            (["blob", "--bg", "#12345", src, out], ["--bg", "#rrggbb or r,g,b", "0 to 255"]),
            (["blob", "--color1", "#12345g", src, out], ["--color1", "#rrggbb"]),
            (["blob", "--color2", "1,2", src, out], ["--color2", "r,g,b"]),
            (["blob", "--color3", "1,2,256", src, out], ["--color3", "0 to 255"]),
            (["blob", "--region", "1,2,3", src, out], ["--region", "X,Y,W,H"]),
            (["blob", "--region", "0,0,0,4", src, out], ["--region", "W and H from 1"]),
            (["blob", "--region", "-1,0,4,4", src, out], ["--region", "X and Y from 0"]),
            # Within the syntax, but not within this 20 x 10 image.
            (["blob", "--region", "10,0,11,10", src, out], ["--region", "20x10", "X+W at most 20"]),
            (["blob", "--region", "0,5,20,6", src, out], ["--region", "Y+H at most 10"]),
            (["blob", "--seed", "-2", src, out], ["--seed", "-1", "0 to 4294967295"]),
            (["blob", "--seed", "4294967296", src, out], ["--seed", "0 to 4294967295"]),
            (["blob", "--canvas", "0x5", out], ["--canvas", "1 to 65535"]),
            (["blob", "--canvas", "64", out], ["--canvas", "WxH"]),
            (["blob", "--canvas", "65535x65535", out], ["--canvas", "at most 2147483647"]),
            (["blob", "--canvas", "8x8", src, out], ["PATTERN OUTPUT"]),
            (["blob", "--max-pixels", "0", src, out], ["--max-pixels", "1 to 2147483647"]),
            (["blob", "--max-pixels", "2147483648", src, out], ["--max-pixels", "1 to 2147483647"]),
            (["blob", "--max-pixels", "5e8", src, out], ["--max-pixels", '"5e8"']),
            (["blob", "--compression", "10", src, out], ["--compression", "0 to 9"]),
            (["blob", "--compression", "-1", src, out], ["--compression", "0 to 9"]),
            (["blob", "--compression", "fast", src, out], ["--compression", '"fast"']),
            (["blob", "--quality", "0", src, out], ["--quality", "1 to 100"]),
            (["blob", "--quality", "101", src, out], ["--quality", "1 to 100"]),
            # An extension no encoder here writes is not written as PNG.
            (["blob", src, self.path("out.webp")], ["OUTPUT", ".png, .jpg", ".tiff", "out.webp"]),
            (["blob", "--canvas", "8x8", self.path("out.PNG.gif")], ["OUTPUT", ".gif"]),
            # Bytes that are not text: named like any other bad value.
            (["blob", "--bg", os.fsdecode(b"\xff\x80"), src, out],
             ["--bg", "#rrggbb", '"\\377\\200"']),
            (["blob", "--seed=" + os.fsdecode(b"1\xe9"), src, out], ["--seed", "0 to 4294967295"]),
        ]
        for args, texts in cases:
            with self.subTest(args=args):
                r = self.run_cli(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertEqual(r.stdout, "")
                lines = r.stderr.splitlines()
                self.assertEqual(len(lines), 1, r.stderr)
                self.assertTrue(lines[0].startswith("quillmoor-render: "), lines[0])
                for t in texts:
                    self.assertIn(t, lines[0])
                self.assert_dir_holds(["in.png"])

    def test_double_dash_ends_the_options(self):
        """After "--" a name that starts with '-' is an operand; the "--"
        itself is none."""
        pix = noise(20, 10, 3, 21)
        self.write_png("-in.png", pix)
        expected = self.render("grass", "--seed", "1", self.path("-in.png"))
        for args in (["grass", "--seed", "1", "--", "-in.png", "-out.png"],
                     ["--seed", "1", "--", "grass", "-in.png", "-out.png"],
                     ["grass", "--seed=1", "--", "-in.png", "-out.png"]):
            with self.subTest(args=args):
                r = self.run_cli(*args, cwd=self.dir)
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                self.assertEqual(self.read_png(self.path("-out.png")), expected)
                os.unlink(self.path("-out.png"))
        # After "--" an option is an operand too: here one too many.
        r = self.run_cli("grass", "--seed", "1", "--", "-in.png", "--quiet", "-out.png",
                         cwd=self.dir)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("PATTERN INPUT OUTPUT", r.stderr)
        r = self.run_cli("blob", "--seed", "1", "--canvas", "8x6", "--", "-c.png", cwd=self.dir)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertEqual(self.read_png(self.path("-c.png")).width, 8)

    def test_colour_forms_and_option_spellings(self):
        """#rrggbb and r,g,b name the same colour, and --opt=value equals
        --opt value: with no shapes and no shading every pixel is exactly the
        background colour."""
        plain = ["--canvas", "9x7", "--density", "0", "--bright-scale", "0",
                 "--bright-offset", "0", "--seed", "1"]
        for pattern in ("grass", "sprawl", "blob"):
            for bg in (["--bg", "#FF8001"], ["--bg=255,128,1"], ["--bg", "#ff8001"]):
                with self.subTest(pattern=pattern, bg=bg):
                    pix = self.render(pattern, *plain, *bg)
                    self.assertEqual((pix.width, pix.height, pix.channels), (9, 7, 3))
                    self.assertEqual(colours(pix), {(255, 128, 1)})

    # -- renders ---------------------------------------------------------------
    def test_each_pattern_paints_all_its_colours_and_nothing_else(self):
        for pattern in ("grass", "sprawl", "blob"):
            with self.subTest(pattern=pattern):
                pix = self.render(pattern, "--canvas", "96x64", "--seed", "5",
                                  *DENSE[pattern], *FLAT)
                self.assertEqual((pix.width, pix.height, pix.channels), (96, 64, 3))
                self.assertEqual(colours(pix), FLAT_COLOURS)

    def test_patterns_differ_and_shading_follows_the_picture(self):
        """Over the same photo the three patterns give three different
        pictures; with the default shading a pixel over a brighter source is
        never darker than the same pattern colour over a darker one."""
        outs = {}
        for pattern in ("grass", "sprawl", "blob"):
            outs[pattern] = self.render(pattern, "--seed", "3", *DENSE[pattern], PHOTO)
            self.assertEqual((outs[pattern].width, outs[pattern].height,
                              outs[pattern].channels), (48, 32, 3))
        self.assertEqual(len({o.data for o in outs.values()}), 3)

        # A left-to-right ramp under a pattern of background only.
        ramp = q.Pixels(64, 1, 3, bytes(v for x in range(64) for v in (4 * x,) * 3))
        src = self.write_png("ramp.png", ramp)
        pix = self.render("grass", "--density", "0", "--seed", "1", src)
        reds = [pix.pixel(x, 0)[0] for x in range(64)]
        self.assertEqual(reds, sorted(reds))
        self.assertLess(reds[0], 102)
        self.assertGreater(reds[-1], 102)

    def test_alpha_and_channel_layout_kept(self):
        """RGBA in, RGBA out with every alpha byte as it was (0 and 255
        included); grey-alpha comes back as RGBA with its alpha; RGB stays
        RGB."""
        rgba = noise(40, 30, 4, 2)
        ga = noise(40, 30, 2, 3)
        for pattern in ("grass", "sprawl", "blob"):
            with self.subTest(pattern=pattern, layout="rgba"):
                out = self.render(pattern, "--seed", "9", *DENSE[pattern],
                                  self.write_png("rgba.png", rgba))
                self.assertEqual(out.channels, 4)
                self.assertEqual(out.data[3::4], rgba.data[3::4])
                self.assertNotEqual(out.data, rgba.data)
        with self.subTest(layout="grey+alpha"):
            out = self.render("blob", "--seed", "9", self.write_png("ga.png", ga))
            self.assertEqual(out.channels, 4)
            self.assertEqual(out.data[3::4], ga.data[1::2])
        with self.subTest(layout="rgb"):
            out = self.render("blob", "--seed", "9",
                              self.write_png("rgb.png", noise(40, 30, 3, 4)))
            self.assertEqual(out.channels, 3)

    def test_region_paints_inside_only_as_a_render_of_that_part(self):
        """Outside the region every byte is kept; inside, the pixels are
        those of a render of the cropped part on its own (the plug-in renders
        its selection as a canvas of its own)."""
        src_pix = noise(60, 40, 4, 6)
        src = self.write_png("in.png", src_pix)
        for pattern in ("grass", "sprawl", "blob"):
            for box in ((7, 5, 20, 15), (40, 25, 20, 15), (0, 0, 60, 1)):
                with self.subTest(pattern=pattern, box=box):
                    x, y, w, h = box
                    args = ["--seed", "11", *DENSE[pattern]]
                    out = self.render(pattern, *args, "--region", "%d,%d,%d,%d" % box, src)
                    inside = {(i, j) for i in range(x, x + w) for j in range(y, y + h)}
                    self.assertTrue(out.changed(src_pix) <= inside)
                    alone = self.render(pattern, *args,
                                        self.write_png("crop.png", crop(src_pix, *box)))
                    self.assertEqual(crop(out, *box), alone)
        whole = self.render("blob", "--seed", "2", "--region", "0,0,60,40", src)
        self.assertEqual(whole, self.render("blob", "--seed", "2", src))

    def test_jpeg_input(self):
        out = self.render("sprawl", "--seed", "4", *DENSE["sprawl"], PHOTO)
        self.assertEqual((out.width, out.height, out.channels), (48, 32, 3))

    def test_cmyk_and_progressive_jpegs_read_as_the_same_rgb_picture(self):
        """No alpha in, no alpha out: a CMYK JPEG gives RGB, close to the
        RGB file it was made from (an uninverted reading would be far).  A
        region of one pixel leaves the rest as decoded."""
        keep = ["--seed", "1", "--region", "0,0,1,1"]
        rgb = self.render("blob", *keep, PHOTO)
        for path in (CMYK_PHOTO, PROGRESSIVE_PHOTO):
            with self.subTest(os.path.basename(path)):
                out = self.render("blob", *keep, path)
                self.assertEqual((out.width, out.height, out.channels), (48, 32, 3))
                diff = sum(abs(a - b) for a, b in zip(out.data, rgb.data)) / len(rgb.data)
                self.assertLess(diff, 12)

    def test_colour_profile_kept(self):
        profile = icc_profile(24)
        png = q.encode_png(noise(12, 8, 3, 22))
        iccp = png_chunk(b"iCCP", b"test\0\0" + zlib.compress(profile))
        sources = {"icc.png": png[:33] + iccp + png[33:],
                   "icc.jpg": with_jpeg_icc(PHOTO, profile)}
        for name, blob in sources.items():
            with self.subTest(name):
                src = self.path(name)
                with open(src, "wb") as f:
                    f.write(blob)
                out = self.path("out.png")
                r = self.run_cli("blob", "--seed", "1", src, out)
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                with open(out, "rb") as f:
                    chunk = png_chunks(f.read()).get(b"iCCP")
                self.assertIsNotNone(chunk, "no profile written")
                self.assertEqual(zlib.decompress(chunk.split(b"\0", 1)[1][1:]), profile)

    # -- output formats ------------------------------------------------------
    def test_output_format_follows_the_extension_and_png_without_one(self):
        src = self.write_png("in.png", noise(16, 12, 4, 3))
        os.mkdir(self.path("pics.jpg"))
        cases = [("a.jpg", b"\xff\xd8\xff"), ("b.JPEG", b"\xff\xd8\xff"),
                 ("c.jpe", b"\xff\xd8\xff"), ("d.tif", (b"II*\0", b"MM\0*")),
                 ("e.TIFF", (b"II*\0", b"MM\0*")), ("f.png", b"\x89PNG"),
                 ("h", b"\x89PNG"), (".jpg", b"\x89PNG"),
                 (os.path.join("pics.jpg", "i"), b"\x89PNG")]
        for name, magic in cases:
            with self.subTest(name):
                out = self.path(name)
                r = self.run_cli("blob", "--seed", "1", src, out)
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                with open(out, "rb") as f:
                    self.assertTrue(f.read().startswith(magic), name)

    def test_png_at_every_compression_gives_the_same_pixels_on_any_core_count(self):
        """An image of several compressed runs (over half a megabyte of
        rows), RGB and RGBA: each effort decodes to the same pixels, through
        this reader (which checks the stream) and through the tool's own
        (libpng, which checks every chunk); more effort, smaller files; and
        the bytes do not depend on how many processors made them, at the
        default and at a level of each compressor (1 to 3 and 4 to 9 are
        made by different ones where ISA-L is built in)."""
        for channels in (3, 4):
            src = self.write_png("in%d.png" % channels, noise(433, 420, channels, 5))
            args = ["sprawl", "--seed", "2", "--bright-scale", "0.05", src]
            sizes, first = {}, None
            for level in map(str, range(10)):
                with self.subTest(channels=channels, compression=level):
                    out = self.path("c%s.png" % level)
                    r = self.run_cli(*args, "--compression", level, out)
                    self.assertEqual((r.returncode, r.stderr), (0, ""))
                    with open(out, "rb") as f:
                        blob = f.read()
                    sizes[level] = len(blob)
                    i = 8
                    while i < len(blob):
                        n, kind = struct.unpack(">I4s", blob[i:i + 8])
                        crc = struct.unpack(">I", blob[i + 8 + n:i + 12 + n])[0]
                        self.assertEqual(zlib.crc32(blob[i + 4:i + 8 + n]), crc, kind)
                        i += 12 + n
                    pix = q.decode_png(blob)
                    first = first or pix
                    self.assertEqual(pix.data, first.data)
                    again = self.render("blob", "--seed", "1", "--region", "0,0,1,1", out)
                    self.assertEqual(again.data[channels:], pix.data[channels:])
            self.assertGreater(sizes["0"], sizes["2"])
            self.assertGreater(sizes["2"], sizes["9"])
            for level in ([], ["--compression", "6"]):
                one_core = self.path("one.png")
                r = subprocess.run(["taskset", "-c", "0", RENDER, *args, *level, one_core],
                                   capture_output=True, stdin=subprocess.DEVNULL)
                self.assertEqual(r.returncode, 0, r.stderr)
                many = self.path("c%s.png" % (level[1] if level else "2"))
                with open(one_core, "rb") as f, open(many, "rb") as g:
                    self.assertEqual(f.read(), g.read(), level)

    def test_a_write_failing_mid_file_leaves_output_as_it_was(self):
        """The file size limit reached while the compressed runs are still
        being made: exit 1 naming the reason, the old OUTPUT kept, no
        temporary file left, and the encoder's threads stopped (the
        process ends)."""
        src = self.write_png("in.png", noise(433, 420, 3, 6))
        made = ["in.png"]
        for name in ("out.png", "out.jpg", "out.tif"):
            with self.subTest(name):
                out = self.path(name)
                made.append(name)
                with open(out, "wb") as f:
                    f.write(b"previous")

                def limit():
                    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                    resource.setrlimit(resource.RLIMIT_FSIZE, (65536, 65536))

                r = subprocess.run([RENDER, "sprawl", "--seed", "1", src, out],
                                   capture_output=True, text=True, stdin=subprocess.DEVNULL,
                                   timeout=120, preexec_fn=limit)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn("cannot write " + out, r.stderr)
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), b"previous")
                self.assert_dir_holds(made)

    def test_jpeg_output_by_quality_and_alpha_over_white(self):
        flat = ["blob", "--seed", "3", *DENSE["blob"], PHOTO]
        png = self.render(*flat)
        sizes, diffs = {}, {}
        for quality in ("30", "95"):
            out = self.path("q%s.jpg" % quality)
            r = self.run_cli(*flat, "--quality", quality, out)
            self.assertEqual((r.returncode, r.stderr), (0, ""))
            sizes[quality] = os.path.getsize(out)
            # Read back through the tool's JPEG reader, painting one pixel.
            back = self.render("blob", "--seed", "3", "--region", "0,0,1,1", out)
            diffs[quality] = sum(abs(a - b) for a, b in zip(back.data[3:], png.data[3:]))
        self.assertLess(diffs["95"] / len(png.data), 8)     # small shapes, halved chroma
        self.assertLess(diffs["95"], diffs["30"])
        self.assertLess(sizes["30"], sizes["95"])

        # Transparent pixels come out white, opaque ones painted.
        rgba = bytearray(noise(64, 48, 4, 9).data)
        for i in range(3, len(rgba), 4):
            rgba[i] = 0 if (i // 4) % 64 < 32 else 255
        src = self.write_png("alpha.png", q.Pixels(64, 48, 4, bytes(rgba)))
        r = self.run_cli("blob", "--seed", "3", *FLAT, "--quality", "100", src,
                         self.path("a.jpg"))
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        back = self.render("blob", "--seed", "3", "--region", "0,0,1,1", self.path("a.jpg"))
        self.assertEqual(back.channels, 3)
        for y in range(1, 48, 7):
            left = back.data[(y * 64 + 10) * 3:(y * 64 + 10) * 3 + 3]
            self.assertTrue(all(v >= 250 for v in left), (y, left))
            # No flat colour, nor a blend of two, is near white.
            right = back.data[(y * 64 + 50) * 3:(y * 64 + 50) * 3 + 3]
            self.assertLess(min(right), 128, (y, right))

    def test_jpeg_and_tiff_keep_the_colour_profile(self):
        profile = icc_profile(31)
        src = self.path("icc.jpg")
        with open(src, "wb") as f:
            f.write(with_jpeg_icc(PHOTO, profile))
        for name in ("out.jpg", "out.tif"):
            with self.subTest(name):
                out = self.path(name)
                r = self.run_cli("blob", "--seed", "1", src, out)
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                with open(out, "rb") as f:
                    self.assertIn(profile, f.read())

    # -- seeds ---------------------------------------------------------------
    def test_same_seed_same_bytes_and_the_default_seed_is_told(self):
        src = self.write_png("in.png", noise(64, 48, 3, 7))
        for pattern in ("grass", "sprawl", "blob"):
            with self.subTest(pattern=pattern):
                a = self.render(pattern, "--seed", "42", *DENSE[pattern], src)
                b = self.render(pattern, "--seed", "42", *DENSE[pattern], src)
                c = self.render(pattern, "--seed", "43", *DENSE[pattern], src)
                self.assertEqual(a, b)
                self.assertNotEqual(a.data, c.data)

        # Without --seed, with GIMP 3's -1 and with -1 after a seed, the
        # clock seeds it, and the note makes it repeatable.
        for given in ([], ["--seed", "-1"], ["--seed", "5", "--seed=-1"]):
            with self.subTest(given=given):
                out = self.path("clock.png")
                r = self.run_cli("blob", *given, *DENSE["blob"], src, out)
                self.assertEqual(r.returncode, 0, r.stderr)
                note = r.stderr.strip()
                self.assertRegex(note, r"^quillmoor-render: seed \d+$")
                seed = int(note.rsplit(" ", 1)[1])
                self.assertLess(abs(seed - time.time()), 120)
                again = self.render("blob", "--seed", seed, *DENSE["blob"], src)
                self.assertEqual(self.read_png(out), again)
        r = self.run_cli("blob", "--quiet", src, self.path("q.png"))
        self.assertEqual((r.returncode, r.stderr), (0, ""))

    def test_version_is_told_on_stdout_and_nothing_is_read(self):
        # Whatever else is on the line, as GNU tools do.
        for args in (["--version"], ["blob", "--version", "missing.png", "out.png"]):
            with self.subTest(args=args):
                r = self.run_cli(*args, cwd=self.dir)
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                self.assertRegex(r.stdout, r"^quillmoor-render \d+\.\d+\.\d+\n$")
                self.assert_dir_holds([])

    # -- output safety ---------------------------------------------------------
    def test_output_replaced_whole_with_ordinary_permissions(self):
        src = self.write_png("in.png", noise(30, 20, 3, 8))
        out = self.path("out.png")
        with open(out, "wb") as f:
            f.write(b"old")
        old_umask = os.umask(0o027)
        try:
            r = self.run_cli("blob", "--seed", "1", src, out)
        finally:
            os.umask(old_umask)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertEqual(os.stat(out).st_mode & 0o777, 0o640)
        self.assertEqual(self.read_png(out).width, 30)
        # Painting a file over itself works: it is read whole first.
        expected = self.render("grass", "--seed", "1", src)
        r = self.run_cli("grass", "--seed", "1", src, src)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertEqual(self.read_png(src), expected)
        self.assert_dir_holds(["in.png", "out.png", "out-2.png"])

    def test_png_read_while_painting_gives_the_bytes_of_one_read_first(self):
        """A whole PNG is read band by band while the pattern is painted; a
        --region of the whole image reads it first.  Both give the same
        bytes, RGB and RGBA, over several bands, for each pattern and with
        --tile."""
        for channels, height in ((3, 1500), (4, 1100)):
            src = self.write_png("in%d.png" % channels, noise(256, height, channels, 11))
            for args in (["grass"], ["sprawl"], ["blob"], ["blob", "--tile"]):
                with self.subTest(channels=channels, args=args):
                    outs = []
                    for extra in ([], ["--region", "0,0,256,%d" % height]):
                        out = self.path("out%d.png" % len(outs))
                        r = self.run_cli(*args, "--seed", "4", *extra, src, out)
                        self.assertEqual((r.returncode, r.stderr), (0, ""))
                        with open(out, "rb") as f:
                            outs.append(f.read())
                    self.assertEqual(outs[0], outs[1])

    def test_png_damaged_past_its_first_band_fails_as_when_read_first(self):
        """Data damaged in a later band, or a file cut there, is found while
        the pattern is being painted: exit 1 with one line naming the file,
        OUTPUT as it was, no temporary file, whether or not the pattern's
        painting can be stopped (Grass runs on, Sprawl stops)."""
        good = self.write_png("good.png", noise(256, 1500, 3, 12))   # two bands
        with open(good, "rb") as f:
            png = f.read()
        # Its deflate data, all IDAT chunks joined, with a byte in the last
        # band's rows changed: the chunk's CRC holds, the stream does not.
        data, i = bytearray(), 8
        while i < len(png):
            n, kind = struct.unpack(">I4s", png[i:i + 8])
            if kind == b"IDAT":
                data += png[i + 8:i + 8 + n]
            i += 12 + n
        data[len(data) * 19 // 20] ^= 0x55
        broken = self.path("broken.png")
        with open(broken, "wb") as f:
            f.write(png[:8] + png_chunk(b"IHDR", png_chunks(png)[b"IHDR"])
                    + png_chunk(b"IDAT", bytes(data)) + png_chunk(b"IEND", b""))
        cut = self.path("cut.png")
        with open(cut, "wb") as f:
            f.write(png[:len(png) * 19 // 20])
        out = self.path("out.png")
        with open(out, "wb") as f:
            f.write(b"previous")
        files = sorted(os.listdir(self.dir))
        for src in (broken, cut):
            for pattern in ("grass", "sprawl"):
                with self.subTest(input=os.path.basename(src), pattern=pattern):
                    r = self.run_cli(pattern, "--seed", "1", src, out)
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                    self.assertIn(src + ": damaged PNG data", r.stderr)
                    with open(out, "rb") as f:
                        self.assertEqual(f.read(), b"previous")
                    self.assert_dir_holds(files)

    def test_failures_exit_1_and_leave_output_as_it_was(self):
        good = self.write_png("good.png", noise(30, 20, 3, 9))
        with open(good, "rb") as f:
            png = f.read()
        truncated = self.path("truncated.png")
        with open(truncated, "wb") as f:
            f.write(png[:len(png) // 2])
        text = self.path("notes.png")
        with open(text, "w") as f:
            f.write("not an image\n")
        gif = self.path("tiny.gif")
        with open(gif, "wb") as f:
            f.write(b"GIF89a\x01\x00\x01\x00\x00\x00\x00,\x00\x00\x00\x00"
                    b"\x01\x00\x01\x00\x00\x02\x00;")
        with open(PHOTO, "rb") as f:
            jpeg = f.read()
        cut_jpeg = self.path("cut.jpg")             # ends in the middle of its scan
        with open(cut_jpeg, "wb") as f:
            f.write(jpeg[:len(jpeg) // 2])
        junk_jpeg = self.path("junk.jpg")           # stray bytes before its end marker
        with open(junk_jpeg, "wb") as f:
            f.write(jpeg[:-2] + b"junkjunk" + jpeg[-2:])
        with open(PROGRESSIVE_PHOTO, "rb") as f:
            progressive = f.read()
        cut_progressive = self.path("cut-progressive.jpg")
        with open(cut_progressive, "wb") as f:
            f.write(progressive[:len(progressive) * 2 // 3])
        os.mkdir(self.path("sub"))
        out = self.path("out.png")
        with open(out, "wb") as f:
            f.write(b"previous")
        files = sorted(os.listdir(self.dir))

        cases = [
            # (input, output, text the message must contain)
            (self.path("missing.png"), out, "missing.png"),
            (truncated, out, "truncated.png"),
            (cut_jpeg, out, "cut.jpg: damaged JPEG data"),
            (junk_jpeg, out, "junk.jpg: damaged JPEG data"),
            (cut_progressive, out, "cut-progressive.jpg: damaged JPEG data"),
            (text, out, "not a PNG or JPEG"),
            (gif, out, "not a PNG or JPEG"),
            (self.path("sub"), out, "sub"),
            (good, self.path("no-such-dir/out.png"), "no-such-dir/out.png"),
            (good, self.path("sub"), "cannot write"),   # OUTPUT is a folder
        ]
        for src, dst, text_in_message in cases:
            with self.subTest(input=os.path.basename(src), output=dst):
                r = self.run_cli("blob", "--seed", "1", src, dst)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(text_in_message, r.stderr)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), b"previous")
                self.assert_dir_holds(files)
                self.assertEqual(os.listdir(self.path("sub")), [])

    # -- hostile files -----------------------------------------------------------
    def test_huge_declared_sizes_refused_from_the_header_in_little_memory(self):
        """Files of a few dozen bytes that declare an image beyond the limit
        are refused from their header, with the size and the limit named;
        those that declare a size within it but hold data for a few rows
        cost what those rows fill (a progressive JPEG's whole-image
        coefficients too), and a JPEG of more scans than an image needs is
        refused.  The peak stays within a few MB of the tool's own for
        --help (the image library alone would take gigabytes)."""
        _, base = self.run_measured("--help")
        files = [
            ("rgba.png", png_claiming(60000, 60000, 6), ["60000x60000", "500000000"]),
            ("grey.png", png_claiming(46341, 46341, 0), ["46341x46341", "--max-pixels"]),
            ("wide.png", png_claiming(70000, 1, 2), ["70000x1", "65535"]),
            ("huge.jpg", jpeg_claiming(PHOTO, 65500, 65500), ["65500x65500", "500000000"]),
            ("short.png", png_claiming(20000, 20000, 6), ["damaged PNG data"]),
            # A text chunk declaring 1.6 GB after a small header.
            ("text.png", png_claiming(12, 9, 0)[:33]
             + struct.pack(">I", 1611431973) + b"tEXtdate:", ["damaged PNG data"]),
            ("short-interlaced.png", png_claiming(20000, 20000, 6, interlace=1),
             ["damaged PNG data"]),
            # The same behind a chunk of its own kind that libpng passes over.
            ("late-interlaced.png", png_claiming(20000, 20000, 6, interlace=1)[:8]
             + png_chunk(b"abCd", bytes(13)) + png_claiming(20000, 20000, 6, interlace=1)[8:],
             ["damaged PNG data"]),
            ("short.jpg", jpeg_claiming(PHOTO, 20000, 20000), ["damaged JPEG data"]),
            ("short-progressive.jpg", jpeg_claiming(PROGRESSIVE_PHOTO, 20000, 20000),
             ["damaged JPEG data"]),
        ]
        files += [
            # Valid, but thousands of scans of end-of-band runs, each a pass
            # over the whole image: refused after the first hundred.
            ("scans.jpg", scan_bomb(1024, 1024), ["more than 100 scans"]),
        ]
        for name, blob, texts in files:
            with self.subTest(name):
                src = self.path(name)
                with open(src, "wb") as f:
                    f.write(blob)
                r, peak = self.run_measured("blob", "--seed", "1", src, self.path("out.png"))
                self.assertEqual(r.returncode, 1, r.stderr)
                lines = r.stderr.splitlines()
                self.assertEqual(len(lines), 1, r.stderr)
                self.assertTrue(lines[0].startswith("quillmoor-render: %s: " % src), lines[0])
                for t in texts:
                    self.assertIn(t, lines[0])
                self.assertLess(peak - base, 8 * 1024,
                                "%s: peak %d KB, --help %d KB" % (name, peak, base))
                os.unlink(src)
                self.assert_dir_holds([])

    def test_progressive_jpeg_read_up_to_100_scans(self):
        """The scan limit refuses a file only past a hundred scans; up to it
        a progressive JPEG is read whole."""
        for scans, code in ((100, 0), (101, 1)):
            with self.subTest(scans=scans):
                src = self.path("scans-%d.jpg" % scans)
                with open(src, "wb") as f:
                    f.write(scan_bomb(40, 24, scans))
                r = self.run_cli("blob", "--seed", "1", "--quiet", src, self.path("out.png"))
                self.assertEqual(r.returncode, code, r.stderr)
                if code:
                    self.assertIn("more than 100 scans", r.stderr)
                else:
                    self.assertEqual(r.stderr, "")
                    self.assertEqual(self.read_png(self.path("out.png")).width, 40)

    def test_max_pixels_bounds_the_input_only(self):
        src = self.write_png("in.png", noise(20, 10, 3, 23))
        r = self.run_cli("blob", "--seed", "1", "--max-pixels", "199", src, self.path("out.png"))
        self.assertEqual(r.returncode, 1, r.stderr)
        for t in ("in.png", "20x10", "200 pixels", "--max-pixels", "(199)"):
            self.assertIn(t, r.stderr)
        self.assert_dir_holds(["in.png"])
        self.assertEqual(self.render("blob", "--seed", "1", "--max-pixels", "200", src),
                         self.render("blob", "--seed", "1", src))
        canvas = self.render("blob", "--seed", "1", "--max-pixels", "1", "--canvas", "8x8")
        self.assertEqual(canvas.width, 8)

    def test_interrupted_render_leaves_no_file(self):
        """OUTPUT's temporary file exists while the render runs; a SIGTERM
        then removes it and OUTPUT keeps what it held."""
        out = self.path("out.png")
        with open(out, "wb") as f:
            f.write(b"previous")
        # Far more blobs than any machine paints before the signal.
        proc = subprocess.Popen([RENDER, "blob", "--canvas", "2000x2000", "--size", "1",
                                 "--density", "1000", "--seed", "1", out],
                                stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            deadline = time.time() + 30
            while len(os.listdir(self.dir)) < 2 and time.time() < deadline:
                time.sleep(0.02)
            self.assertEqual(len(os.listdir(self.dir)), 2, "no temporary file seen")
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=30)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            proc.stderr.close()
        self.assertEqual(proc.returncode, -signal.SIGTERM)
        self.assert_dir_holds(["out.png"])
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"previous")

    # -- progress --------------------------------------------------------------
    def run_on_terminal(self, *args):
        """(status, seconds, what reached stderr) with stderr on a pseudo
        terminal."""
        master, slave = pty.openpty()
        start = time.time()
        proc = subprocess.Popen([RENDER] + list(args), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=slave)
        os.close(slave)
        data = b""
        try:
            while True:
                try:
                    chunk = os.read(master, 4096)
                except OSError:     # EIO once the child has closed it
                    break
                if not chunk:
                    break
                data += chunk
        finally:
            os.close(master)
            proc.wait(timeout=120)
        return proc.returncode, time.time() - start, data.decode()

    def test_progress_only_on_a_terminal_and_only_for_long_renders(self):
        # Progress appears once the render itself has run a second: a render
        # of several seconds here, so that a busy machine's start-up and
        # saving cannot make up the time the test waits for.
        long_render = ["blob", "--canvas", "2000x2000", "--density", "1000", "--size", "5",
                       "--seed", "1"]
        status, seconds, text = self.run_on_terminal(*long_render, self.path("a.png"))
        self.assertEqual(status, 0)
        if seconds < 1.5:
            self.skipTest("the long render took only %.2f s here" % seconds)
        self.assertIn("\r", text)
        self.assertRegex(text, r"blob +\d+%")
        self.assertTrue(text.rstrip().endswith("100%"), text[-40:])

        status, _, text = self.run_on_terminal(*long_render, "--quiet", self.path("b.png"))
        self.assertEqual((status, text), (0, ""))
        status, _, text = self.run_on_terminal("blob", "--canvas", "50x50", "--seed", "1",
                                               self.path("c.png"))
        self.assertEqual((status, text), (0, ""))
        # Not a terminal: silent however long it takes.
        r = self.run_cli(*long_render, self.path("d.png"))
        self.assertEqual((r.returncode, r.stderr), (0, ""))


def main():
    global RENDER
    ap = argparse.ArgumentParser(add_help=False)
    ap.add_argument("--render", required=True, help="the quillmoor-render executable")
    args, rest = ap.parse_known_args()
    RENDER = os.path.abspath(args.render)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
