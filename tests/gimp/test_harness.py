#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The harness against GIMP's own procedures: exact pixels in and out, the
data store, status mapping and raw calls.  The plug-in tests rely on these."""

import os
import random
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qmgimp as q  # noqa: E402


class HarnessTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = q.GimpSession(plugins=q.plugins(), name="harness",
                              artifacts=q.Config.artifacts)
        cls.s.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    def test_pixels_round_trip_exactly(self):
        rnd = random.Random(7)
        for channels, kind in ((1, 2), (2, 3), (3, 0), (4, 1)):
            with self.subTest(channels=channels):
                data = bytes(rnd.randrange(256) for _ in range(13 * 7 * channels))
                if channels in (2, 4):   # transparent pixels keep their colour
                    data = bytearray(data)
                    data[channels - 1::channels * 3] = bytes(len(data[channels - 1::channels * 3]))
                pix = q.Pixels(13, 7, channels, data)
                img, layer = self.s.image_from_pixels(pix)
                self.assertEqual(self.s.pdb("gimp-drawable-type", layer)[0], kind)
                self.assertEqual(self.s.read_pixels(layer), pix)
                self.assertEqual(self.s.read_pixels_png(layer), pix)
                self.s.delete_image(img)
        palette = [(i * 12, 255 - i * 5, i) for i in range(21)]
        pix = q.Pixels(9, 4, 1, bytes(rnd.randrange(21) for _ in range(36)))
        img, layer = self.s.image_from_pixels(pix, palette)
        self.assertEqual(self.s.pdb("gimp-image-base-type", img)[0], 2)
        back = self.s.read_pixels_png(layer)
        self.assertEqual([back.palette[i] for i in back.data], [palette[i] for i in pix.data])
        if self.s.has_helper():
            self.assertEqual(self.s.read_pixels(layer).data, pix.data)
        self.s.delete_image(img)

    def test_layer_offsets_and_channels(self):
        img, base = self.s.new_image(20, 10, "RGB", fill=(1, 2, 3))
        top = self.s.add_layer_from_pixels(img, q.Pixels(4, 3, 3, bytes(range(36))), x=15, y=8)
        self.assertEqual(self.s.pdb("gimp-drawable-offsets", top), [15, 8])
        self.assertEqual(self.s.read_pixels(top).pixel(3, 2), (33, 34, 35))
        self.assertEqual(self.s.read_pixels(base).pixel(19, 9), (1, 2, 3))
        chan = self.s.pdb("gimp-channel-new", img, 20, 10, "c", 50.0, q.Raw("'(0 0 0)"))[0]
        self.s.pdb("gimp-image-insert-channel", img, chan, 0, 0)
        self.s.fill(chan, 77)
        self.assertEqual(self.s.read_pixels(chan).pixel(5, 5), (77,))
        self.s.delete_image(img)

    def test_data_store(self):
        self.assertIsNone(self.s.get_data("quillmoor_harness_absent"))
        self.assertIsNone(self.s.data_size("quillmoor_harness_absent"))
        blob = bytes(range(256)) + b"\x00\xff"
        self.s.set_data("quillmoor_harness", blob)
        self.assertEqual(self.s.get_data("quillmoor_harness"), blob)
        self.assertEqual(self.s.data_size("quillmoor_harness"), len(blob))

    def test_status_mapping(self):
        img, layer = self.s.new_image(8, 8, "RGB")
        ok, text = self.s.eval("(plug-in-despeckle 1 %d 99999 3 1 7 248)" % img)
        self.assertEqual(q.classify(ok, text, "plug-in-despeckle")[0], "calling-error")
        ok, text = self.s.eval("(plug-in-despeckle 1 %d %d 3 1 7 248)" % (img, layer))
        self.assertEqual(q.classify(ok, text, "plug-in-despeckle"), ("success", None))
        self.s.delete_image(img)

    def test_raw_call_passes_any_argument_count(self):
        if "quillmoor-test-caller" not in self.s.plugins:
            self.skipTest("test caller not built")
        img, layer = self.s.new_image(8, 8, "RGB")
        self.assertEqual(self.s.raw_call("plug-in-despeckle", "iIDiiii", [1, img, layer, 3, 1, 7, 248])[0],
                         "success")
        # plug-in-despeckle itself refuses 3 arguments in this run mode
        self.assertEqual(self.s.raw_call("plug-in-despeckle", "iID", [1, img, layer])[0], "calling-error")
        self.s.delete_image(img)

    def test_scheme_values(self):
        self.assertEqual(q.parse(self.s.eval_ok("(list 1 -2.5 \"a\\\"b\" #(1 2) #t #f)")),
                         [1, -2.5, 'a"b', (1, 2), True, False])
        for v in (float("inf"), float("-inf"), 1e30, -0.25):
            self.assertEqual(q.parse(self.s.eval_ok(q.sx(v))), v)
        nan = q.parse(self.s.eval_ok(q.sx(float("nan"))))
        self.assertNotEqual(nan, nan)


if __name__ == "__main__":
    q.main()
