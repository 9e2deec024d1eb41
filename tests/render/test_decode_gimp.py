#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""quillmoor-render decodes a file to the pixels a filter sees when GIMP
2.10 opens it: JPEG photos of each kind (made from a small photo with
cjpeg), and libpng's own test images of every colour type, bit depth,
interlacing, transparency key and gamma chunk.

A render of one pixel (--region 0,0,1,1) leaves every other pixel as
decoded; GIMP loads the same file, brings it to RGB, and the test plug-in
reads the layer through a pixel region, as the filters do (which gives
16-bit images in 8 bits).  libpng's images come from Debian's libpng1.6
source package (apt-get source --download-only, which needs a deb-src
line), kept in ~/.cache/quillmoor/ or QUILLMOOR_PNG_TESTS; without them
that test is skipped with a message."""

import argparse
import concurrent.futures
import glob
import os
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "gimp"))
import qmgimp as q  # noqa: E402

RENDER = None
SKIPPED = 77
SOURCE_PHOTO = os.path.join(ROOT, "docs", "sample.jpg")
PNG_CACHE = os.environ.get("QUILLMOOR_PNG_TESTS") or os.path.join(
    os.path.expanduser("~"), ".cache", "quillmoor", "libpng-tests")

# (name, cjpeg options, crop to this size first or None, with a profile)
JPEG_KINDS = [
    ("baseline-420", ["-sample", "2x2"], None, False),
    ("progressive-420", ["-progressive", "-sample", "2x2"], None, False),
    ("baseline-422", ["-sample", "2x1"], (237, 155), False),
    ("progressive-422", ["-progressive", "-sample", "2x1"], (237, 155), False),
    ("baseline-444", ["-sample", "1x1"], None, False),
    ("baseline-440", ["-sample", "1x2"], (233, 151), False),
    ("optimized-411", ["-optimize", "-sample", "4x1"], (239, 153), False),
    ("grey", ["-grayscale"], None, False),
    ("progressive-grey", ["-grayscale", "-progressive"], (201, 133), False),
    ("restart-markers", ["-restart", "1", "-quality", "60"], None, False),
    ("profile-420", ["-sample", "2x2"], None, True),
    ("progressive-profile-444", ["-progressive", "-sample", "1x1"], (211, 147), True),
    ("arithmetic", ["-arithmetic"], None, False),
    ("quality-100-islow-writer", ["-quality", "100", "-dct", "int"], None, False),
]


def differing(ours, theirs):
    """Pixels (x, y) other than the painted one whose values differ."""
    return [p for p in ours.changed(theirs) if p != (0, 0)]


def png16(width, height, colour_type, samples):
    """A 16-bit PNG of the given samples, rows unfiltered."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    per_row = len(samples) // height
    raw = b"".join(b"\0" + struct.pack(">%dH" % per_row,
                                       *samples[y * per_row:(y + 1) * per_row])
                   for y in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 16, colour_type, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def fetch_png_suite():
    """Folder of libpng's test images, fetched once; None when that cannot
    be done here (the reason printed)."""
    done = os.path.join(PNG_CACHE, "complete")
    if os.path.exists(done):
        return PNG_CACHE
    if shutil.which("apt-get") is None:
        print("libpng's test images: apt-get is missing")
        return None
    work = tempfile.mkdtemp(prefix="quillmoor-libpng-")
    try:
        r = subprocess.run(["apt-get", "source", "--download-only", "libpng1.6"],
                           cwd=work, capture_output=True, text=True, timeout=300)
        tars = glob.glob(os.path.join(work, "libpng1.6_*.orig.tar.*"))
        if r.returncode != 0 or not tars:
            print("libpng's test images: apt-get source libpng1.6 failed (a deb-src "
                  "line is needed): " + (r.stderr.strip().splitlines() or ["?"])[-1])
            return None
        os.makedirs(PNG_CACHE, exist_ok=True)
        with tarfile.open(tars[0]) as tar:
            for m in tar.getmembers():
                parts = m.name.split("/")
                if (m.isfile() and len(parts) >= 3 and parts[1] == "contrib"
                        and parts[2] in ("pngsuite", "testpngs")
                        and m.name.endswith(".png") and "crashers" not in parts):
                    dest = os.path.join(PNG_CACHE, parts[2], *parts[3:])
                    os.makedirs(os.path.dirname(dest), exist_ok=True)
                    with tar.extractfile(m) as src, open(dest, "wb") as out:
                        shutil.copyfileobj(src, out)
                elif m.isfile() and m.name.split("/")[1:] == ["LICENSE"]:
                    with tar.extractfile(m) as src, open(
                            os.path.join(PNG_CACHE, "LICENSE"), "wb") as out:
                        shutil.copyfileobj(src, out)
        open(done, "w").close()
        return PNG_CACHE
    except (OSError, subprocess.SubprocessError, tarfile.TarError) as e:
        print("libpng's test images could not be fetched: %s" % e)
        return None
    finally:
        shutil.rmtree(work, True)


class DecodeLikeGimp(unittest.TestCase):

    # Opening a file costs GIMP a quarter of a second in its loader's
    # process: the many PNG files are shared among a few GIMPs.
    SESSIONS = 3

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="quillmoor-decode-")
        cls.sessions = []
        try:
            for n in range(cls.SESSIONS):
                session = q.GimpSession(plugins=q.plugins(), name="decode-%d" % n,
                                        artifacts=q.Config.artifacts)
                if not session.has_helper():
                    raise unittest.SkipTest("the test plug-in quillmoor-test-caller is not built")
                cls.sessions.append(session)
                session.start()
        except BaseException:
            cls.tearDownClass()
            raise
        cls.session = cls.sessions[0]

    @classmethod
    def tearDownClass(cls):
        for session in cls.sessions:
            session.close()
        shutil.rmtree(cls.dir, True)

    def gimp_pixels(self, path, s):
        """The file as a filter sees it once GIMP session s has opened it;
        None when GIMP refuses the file."""
        ok, text = s.try_pdb("gimp-file-load", q.RUN_NONINTERACTIVE, path, path)
        if not ok:
            return None
        img = q.parse(text)[0]
        try:
            if s.pdb("gimp-image-base-type", img)[0] != 0:
                s.pdb("gimp-image-convert-rgb", img)
            layer = s.pdb("gimp-image-get-active-layer", img)[0]
            return s.read_pixels(layer)
        finally:
            s.delete_image(img)

    def decoded(self, path):
        out = os.path.join(self.dir, os.path.basename(path) + ".decoded.png")
        r = subprocess.run([RENDER, "blob", "--seed", "1", "--quiet", "--region", "0,0,1,1",
                            path, out], capture_output=True, text=True,
                           stdin=subprocess.DEVNULL, timeout=60)
        self.assertEqual((r.returncode, r.stderr), (0, ""), path)
        with open(out, "rb") as f:
            return q.decode_png(f.read())

    def compare(self, path, session=None):
        """'' when both read path alike, else what differs."""
        theirs = self.gimp_pixels(path, session or self.session)
        if theirs is None:
            # A file GIMP refuses, the render must refuse as well.
            r = subprocess.run([RENDER, "blob", "--seed", "1", path,
                                os.path.join(self.dir, "refused-%s" % os.path.basename(path))],
                               capture_output=True, text=True, timeout=60)
            return "" if r.returncode == 1 else "GIMP refuses it, the render does not"
        ours = self.decoded(path)
        shape = (ours.width, ours.height, ours.channels)
        if shape != (theirs.width, theirs.height, theirs.channels):
            return "ours %s, GIMP's %s" % (shape, (theirs.width, theirs.height,
                                                   theirs.channels))
        diff = differing(ours, theirs)
        if not diff:
            return ""
        worst = max(max(abs(a - b) for a, b in zip(ours.pixel(x, y), theirs.pixel(x, y)))
                    for x, y in diff)
        x, y = diff[0]
        return "%d of %d pixels differ, by up to %d; at %d,%d ours %s, GIMP's %s" % (
            len(diff), ours.width * ours.height, worst, x, y, ours.pixel(x, y),
            theirs.pixel(x, y))

    def jpeg(self, name, options, crop, profile):
        ppm = os.path.join(self.dir, "source.ppm")
        with open(ppm, "wb") as f:
            f.write(subprocess.run(["djpeg", "-ppm", SOURCE_PHOTO], check=True,
                                   capture_output=True).stdout)
        if crop:
            with open(ppm, "rb") as f:
                blob = f.read()
            magic, w, h, maxval, data = blob.split(maxsplit=4)
            w, h = int(w), int(h)
            rows = [data[y * w * 3:(y * w + crop[0]) * 3] for y in range(crop[1])]
            with open(ppm, "wb") as f:
                f.write(b"P6\n%d %d\n255\n" % crop + b"".join(rows))
        if profile:
            options = options + ["-icc", self.profile()]
        path = os.path.join(self.dir, name + ".jpg")
        subprocess.run(["cjpeg"] + options + ["-outfile", path, ppm], check=True)
        return path

    def profile(self):
        """GIMP's own sRGB profile as a file, for cjpeg to embed."""
        path = os.path.join(self.dir, "srgb.icc")
        if not os.path.exists(path):
            img = self.session.pdb("gimp-image-new", 8, 8, 0)[0]
            n, data = self.session.pdb("gimp-image-get-effective-color-profile", img)
            self.session.delete_image(img)
            with open(path, "wb") as f:
                f.write(bytes(data[:n]))
        return path

    def test_jpeg_photos_of_each_kind(self):
        if shutil.which("cjpeg") is None or shutil.which("djpeg") is None:
            self.skipTest("cjpeg and djpeg (libjpeg-turbo-progs) are not installed")
        for name, options, crop, profile in JPEG_KINDS:
            with self.subTest(name):
                self.assertEqual(self.compare(self.jpeg(name, options, crop, profile)), "")

    def test_cmyk_jpeg(self):
        self.assertEqual(self.compare(os.path.join(HERE, "data", "cmyk.jpg")), "")

    def test_every_16_bit_value(self):
        """Each of the 65536 values in grey, and in colour with alpha (the
        channels in different orders), where truncating and rounding part."""
        values = list(range(65536))
        rgba = []
        for v in values:
            rgba += [v, 65535 - v, (v * 7919) & 0xFFFF, (v * 104729 + 12345) & 0xFFFF]
        for name, colour_type, samples in (("grey16.png", 0, values),
                                           ("rgba16.png", 6, rgba)):
            with self.subTest(name):
                path = os.path.join(self.dir, name)
                with open(path, "wb") as f:
                    f.write(png16(256, 256, colour_type, samples))
                self.assertEqual(self.compare(path), "")

    def test_libpng_test_images(self):
        folder = fetch_png_suite()
        if folder is None:
            self.skipTest("libpng's test images are not available")
        files = sorted(glob.glob(os.path.join(folder, "*", "*.png")))
        self.assertGreater(len(files), 100, folder)
        share = [files[n::len(self.sessions)] for n in range(len(self.sessions))]

        def compare_all(session, paths):
            return [(path, self.compare(path, session)) for path in paths]

        with concurrent.futures.ThreadPoolExecutor(len(self.sessions)) as pool:
            results = list(pool.map(compare_all, self.sessions, share))
        for path, outcome in sorted(sum(results, [])):
            with self.subTest(os.path.relpath(path, folder)):
                self.assertEqual(outcome, "")

if __name__ == "__main__":
    ap = argparse.ArgumentParser(add_help=False)
    ap.add_argument("--render", required=True, help="the quillmoor-render executable")
    args, rest = ap.parse_known_args()
    RENDER = os.path.abspath(args.render)
    if shutil.which(q.GIMP) is None:
        print("skipped: %s is not installed" % q.GIMP)
        sys.exit(SKIPPED)
    q.main(rest)
