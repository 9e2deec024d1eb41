#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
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
        # A blob needs a stamp of at least one pixel: the error says so.
        return [("size 0", self.F.values(size_of_blob=0), q.SIZE_MESSAGE),
                ("negative size", self.F.values(size_of_blob=-5), q.SIZE_MESSAGE)]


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

    def test_last_values_with_a_stored_size_0_name_the_cause(self):
        """Repeat with a record of size 0 (as an earlier version stored
        after OK) fails with the cause and leaves layer and store alone."""
        s, F = self.s, self.F
        img, layer = s.new_image(20, 20, fill=(128, 128, 128))
        s.set_data(F.key, F.record(F.values(size_of_blob=0)))
        out = q.run_case(s, F.proc, [q.RUN_WITH_LAST_VALS, img, layer] + self.DEFAULTS,
                         watch=[layer])
        q.check_outcome(self, s, out, q.Expect("execution-error", message=q.SIZE_MESSAGE,
                                               changes=False), "last values")
        self.assertIn(q.SIZE_MESSAGE, out.stderr)
        self.assertEqual(s.get_data(F.key), F.record(F.values(size_of_blob=0)))
        s.delete_image(img)

    def shows_the_preview(self, wid, name):
        """Whether the dialog shows the preview (the flat grey source)
        rather than the notice in its place."""
        shot = self.d.screenshot(os.path.join(q.Config.artifacts, name), wid)
        grey = sum(1 for y in range(shot.height) for x in range(shot.width)
                   if shot.pixel(x, y)[:3] == (128, 128, 128))
        return grey > 2000

    def test_size_0_says_it_paints_nothing_and_refuses_ok(self):
        """The dialog offers a size of 0, which can never paint: in place of
        the preview it says so, without a message on every change, and OK
        is refused until the size paints again, so no record that fails is
        stored.  A record stored with size 0 opens on the same notice."""
        s, F = self.s, self.F
        s.set_data(F.key, F.record(self.DEFAULTS))
        img, layer = self.new_image()
        before = s.read_pixels(layer)
        mark = s.stderr_mark()
        pending, wid = self.ui.open(img, layer)
        last = "Escape"
        try:
            self.assertTrue(self.shows_the_preview(wid, "blob-dialog-size-40.png"))
            self.ui.set_entry(wid, 1, "0")
            self.ui.set_entry(wid, 0, "50")       # another change at size 0
            time.sleep(0.3)
            self.assertFalse(self.shows_the_preview(wid, "blob-dialog-size-0.png"))
            self.d.key(wid, "alt+o")
            time.sleep(0.8)
            self.assertFalse(pending.done(), "OK was taken at size 0")
            self.ui.set_entry(wid, 1, "12")
            time.sleep(0.3)
            self.assertTrue(self.shows_the_preview(wid, "blob-dialog-size-12.png"))
            last = "alt+o"
        finally:
            status = self.ui.finish(pending, wid, last)
        self.assertEqual(status, ("success", None))
        self.assertEqual(F.unpack(s.get_data(F.key))[:2], [50, 12])
        self.assert_rendered_selection(before, s.read_pixels(layer))
        logged = s.stderr_since(mark)
        for message in (q.MEMORY_MESSAGE, q.SIZE_MESSAGE, "CRITICAL"):
            self.assertNotIn(message, logged)
        s.delete_image(img)

        # Opening on a stored size of 0: the notice, and Escape leaves all.
        stored = F.record(F.values(size_of_blob=0))
        s.set_data(F.key, stored)
        img, layer = self.new_image()
        before = s.read_pixels(layer)
        mark = s.stderr_mark()
        pending, wid = self.ui.open(img, layer)
        try:
            self.assertFalse(self.shows_the_preview(wid, "blob-dialog-stored-size-0.png"))
            self.d.key(wid, "alt+o")
            time.sleep(0.8)
            self.assertFalse(pending.done(), "OK was taken at size 0")
        finally:
            status = self.ui.finish(pending, wid, "Escape")
        self.assertEqual(status, ("cancel", None))
        self.assertEqual(s.get_data(F.key), stored)
        self.assertEqual(s.read_pixels(layer), before)
        self.assertNotIn(q.MEMORY_MESSAGE, s.stderr_since(mark))
        s.delete_image(img)


if __name__ == "__main__":
    q.main()
