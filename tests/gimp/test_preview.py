#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What the GIMP 2.10 dialog preview shows on screen is the pattern the
plug-in painted for it, merged through the selection over the source: the
preview's drawing area is cut out of a screenshot of the dialog under Xvfb
and compared with the pixels the plug-in drew (written to a file when
debugging), over a table of selections.  The image is noise, so a
shifted row or column shows."""

import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qmgimp as q  # noqa: E402
from filtercases import noise  # noqa: E402
from qmfilters import GRASS  # noqa: E402

W, H = 420, 300
# Selections (x, y, width, height) in the image, None for none, the
# layer's offset in a larger image (or None) and whether the view is
# dragged: at the left edge, off it by a little and by more than a tile,
# narrower than a tile, wider than two, larger than the preview, and on a
# layer that does not start at the image's corner.
CASES = [
    ("whole", None, None, True),
    ("left-edge", (0, 40, 150, 100), None, False),
    ("inset", (37, 23, 150, 110), None, False),
    ("narrow", (101, 61, 50, 70), None, False),
    ("past-a-tile", (70, 9, 140, 90), None, False),
    ("wide", (150, 90, 260, 200), None, True),
    ("layer-offset", (77, 53, 150, 110), (40, 30), False),
]
# The pointer moves left and up, the view right and down (within the
# bounds of every case that drags).
DRAG = (-60, -12)

PREVIEW = re.compile(r"Quillmoor-DEBUG: [0-9:.]+: preview (\d+),(\d+) (\d+)x(\d+) (\w+)")
AREA = re.compile(r"Quillmoor-DEBUG: [0-9:.]+: preview area at (\d+),(\d+) (\d+)x(\d+)")


def crop(pix, x, y, w, h):
    c = pix.channels
    rows = b"".join(pix.data[((y + j) * pix.width + x) * c:((y + j) * pix.width + x + w) * c]
                    for j in range(h))
    return q.Pixels(w, h, c, rows)


class Preview(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.dump = os.path.join(q.process_tmp(), "quillmoor-preview-%d.raw" % os.getpid())
        cls.s = q.GimpSession(plugins=q.plugins(GRASS.exe), display=True, name="preview",
                              artifacts=q.Config.artifacts,
                              env={"G_MESSAGES_DEBUG": "Quillmoor",
                                   "QUILLMOOR_PREVIEW_DUMP": cls.dump})
        cls.s.__enter__()
        cls.src = noise(W, H, 3, seed=11)

    @classmethod
    def tearDownClass(cls):
        cls.s.close()
        if os.path.exists(cls.dump):
            os.unlink(cls.dump)

    def look(self, wid, mark, previews):
        """Once the preview has been drawn previews times since mark: the
        view, the preview as shown and the pixels the plug-in drew for it."""
        s = self.s
        deadline = time.time() + 30
        while len(PREVIEW.findall(s.stderr_since(mark))) < previews:
            self.assertLess(time.time(), deadline, "the preview was not drawn")
            time.sleep(0.1)
        time.sleep(1.0)
        shot = s.desktop.screenshot(os.path.join(q.Config.artifacts, "preview-2.10.png"), wid)
        log = s.stderr_since(mark)
        with open(self.dump, "rb") as f:
            drawn = f.read()
        x, y, w, h = (int(v) for v in PREVIEW.findall(log)[-1][:4])
        ax, ay, aw, ah = (int(v) for v in AREA.findall(log)[-1])
        rgb = q.Pixels(shot.width, shot.height, 3, b"".join(
            shot.data[i:i + 3] for i in range(0, len(shot.data), shot.channels)))
        # The area shows the view centred in it.
        shown = crop(rgb, ax + (aw - w) // 2, ay + (ah - h) // 2, w, h)
        return (x, y, w, h), shown, q.Pixels(w, h, 3, drawn), (ax + aw // 2, ay + ah // 2)

    def views(self, box, offset, drag):
        s, d = self.s, self.s.desktop
        img, layer = s.image_from_pixels(self.src)
        if offset:
            s.pdb("gimp-image-resize", img, W + offset[0], H + offset[1], *offset)
        if box:
            s.select_rect(img, *box)
        mark = s.stderr_mark()
        pending = s.eval_async(q.call_text(GRASS.proc, q.RUN_INTERACTIVE, img, layer,
                                           *GRASS.values()))
        wid = d.wait_window(GRASS.title, alive=s.alive)
        try:
            seen = [self.look(wid, mark, 1)]
            if drag:
                cx, cy = seen[0][3]
                drawn = len(PREVIEW.findall(s.stderr_since(mark)))
                d.run("xdotool", "mousemove", "--window", str(wid), str(cx), str(cy))
                d.run("xdotool", "mousedown", "1")
                for i in range(1, 11):
                    d.run("xdotool", "mousemove", "--window", str(wid),
                          str(cx + DRAG[0] * i // 10), str(cy + DRAG[1] * i // 10))
                    time.sleep(0.05)
                d.run("xdotool", "mouseup", "1")
                seen.append(self.look(wid, mark, drawn + 1))
        finally:
            d.key(wid, "Escape")
            pending.result(60)
            d.wait_window(GRASS.title, gone=True, timeout=10)
            s.delete_image(img)
        return seen

    def test_the_preview_shows_the_pattern_painted_for_it(self):
        for name, box, offset, drag in CASES:
            with self.subTest(name):
                seen = self.views(box, offset, drag)
                for view, shown, drawn, _ in seen:
                    bad = shown.changed(drawn)
                    self.assertEqual(len(bad), 0, "view %r: %d pixels differ, e.g. %s"
                                     % (view, len(bad), sorted(bad)[:8]))
                    # Outside the selection the source shows as it is,
                    # inside it the pattern.
                    x, y, w, h = view
                    if box:
                        # The view is in the layer's coordinates.
                        x, y = x + (offset or (0, 0))[0], y + (offset or (0, 0))[1]
                        src = crop(self.src, view[0], view[1], w, h)
                        inside = set((i, j) for j in range(h) for i in range(w)
                                     if box[0] <= x + i < box[0] + box[2]
                                     and box[1] <= y + j < box[1] + box[3])
                        outside = [(i, j) for j in range(h) for i in range(w)
                                   if (i, j) not in inside]
                        self.assertTrue(outside)
                        self.assertEqual([p for p in outside
                                          if drawn.pixel(*p) != src.pixel(*p)], [],
                                         "the source outside the selection was changed")
                        kept = [p for p in inside if drawn.pixel(*p) == src.pixel(*p)]
                        self.assertLess(len(kept), len(inside) // 10,
                                        "the selection shows the source")
                if drag:
                    self.assertEqual(seen[1][0][:2], tuple(
                        v - m for v, m in zip(seen[0][0][:2], DRAG)),
                        "the drag did not move the view with the pointer")


if __name__ == "__main__":
    q.main()
