#!/usr/bin/env python3
"""The Blob filter inside a real GIMP 2.10: the checks every filter passes
(filtercases.py) with the Blob filter's own rows."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qmgimp as q  # noqa: E402
from filtercases import DialogCases, HeadlessCases  # noqa: E402
from qmfilters import BLOB, DEFAULT_PALETTE  # noqa: E402


class BlobHeadless(HeadlessCases, unittest.TestCase):
    F = BLOB
    STORED_SHADING = (0.8, 0.3)       # the defaults are 0.5 and 0.1

    def extra_flat_rows(self):
        # Over the whole 16 x 16 image the defaults ask for one blob.
        F, whole = self.F, (0, 0, 16, 16)
        bg = (90, 180, 45)
        pal = (bg,) + DEFAULT_PALETTE[1:]
        return [
            ("density 0", q.RUN_NONINTERACTIVE, F.values(pal, density_of_blobs=0), bg)
            + F.default_shading + (whole,),
        ]

    def failing_values(self):
        # A blob needs a stamp of at least one pixel.
        return [("size 0", self.F.values(size_of_blob=0)),
                ("negative size", self.F.values(size_of_blob=-5))]


class BlobDialog(DialogCases, unittest.TestCase):
    F = BLOB
    STORED_OWN = dict(density_of_blobs=30, size_of_blob=20, bright_scale=0.4,
                      bright_offset=0.25)
    # Density 0 asks for no blobs at all; density 100 covers the preview.
    SPARSE = [(0, "0")]
    DENSE = [(0, "100")]
    SPARSE_MAX = 0.0
    # The default offset is the single-precision 0.1.
    DEFAULT_BYTES = {12: b"\xcd\xcc\xcc\x3d"}

    def test_size_0_fails_every_render_but_keeps_the_dialog(self):
        """The dialog allows a size of 0: the preview cannot render and says
        so, the dialog stays open, and OK stores the settings, then fails the
        render with the message and leaves the layer as it was."""
        s, F = self.s, self.F
        s.set_data(F.key, F.record(self.DEFAULTS))
        img, layer = self.new_image()
        before = s.read_pixels(layer)
        pending, wid = self.ui.open(img, layer)
        mark = s.stderr_mark()
        self.ui.set_entry(wid, 1, "0")
        self.ui.set_entry(wid, 0, "50")       # one more failing preview render
        time.sleep(0.3)
        logged = s.stderr_since(mark)
        self.assertTrue(self.d.find_windows(F.title), "the dialog closed")
        self.assertGreaterEqual(logged.count(q.MEMORY_MESSAGE), 2, logged)
        self.assertEqual(self.ui.finish(pending, wid, "alt+o"),
                         ("execution-error", q.MEMORY_MESSAGE))
        self.assertEqual(s.read_pixels(layer), before)
        self.assertEqual(F.unpack(s.get_data(F.key))[:2], [50, 0])
        self.assertNotIn("CRITICAL", s.stderr_since(mark))
        s.delete_image(img)


if __name__ == "__main__":
    q.main()
