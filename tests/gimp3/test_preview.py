#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What GIMP 3's filter dialog preview shows on screen is what OK paints,
wherever the selection lies: the preview's drawing area is cut out of a
screenshot of the dialog under Xvfb and compared, pixel for pixel, with
OK's result over the part of the image in view, on first opening, after
New Seed and after the view is dragged to another part of a selection
larger than the preview.  The drawable preview has no zoom.  The image is
noise, so a shifted row or column shows."""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "gimp"))
import qmgimp3 as q  # noqa: E402
import qmgimp as q2  # noqa: E402

W, H = 420, 300
GRASS = "^Quillmoor: Grass Camouflage Filter"
DEBUG = {"G_MESSAGES_DEBUG": "Quillmoor"}
OPEN = '''
import random
rnd = random.Random(5)
src = bytes(rnd.randrange(256) for _ in range(%d * %d * 3))
img, layer = new_image(%d, %d, 3, src)
shape, box, offset = %%r
if offset:
    img.resize(%d + offset[0], %d + offset[1], *offset)
if shape:
    getattr(img, "select_" + shape)(Gimp.ChannelOps.REPLACE, *box)
Gimp.Display.new(img)
status = call("Quillmoor-Grass", img, [layer], run_mode=Gimp.RunMode.INTERACTIVE)
save_bytes("/scratch/%%s.raw", pixels(layer))
done({"status": list(status)})
''' % (W, H, W, H, W, H)

# What is done before each screenshot; every one is taken with the seed OK
# paints with.
OPENED = [["shot", "opened"]]
NEW_SEED = [["key", "alt+n"], ["log", "pattern painted", 2], ["sleep", 1.0],
            ["shot", "new-seed"]]
# The pointer moves left and up, the view right and down (within the
# bounds of every case that drags).
DRAG = (-60, -12)
DRAGGED = [["drag-on", "preview", *DRAG], ["sleep", 1.5], ["shot", "dragged"]]

# name, selection (shape, (x, y, width, height) in the image, the layer's
# offset in a larger image or None) and the steps: none, a rectangle at the
# left edge, off it by a little and by more than a tile, narrower than a
# tile, wider than two, and larger than the preview, whose view is dragged;
# an ellipse, whose antialiased edge is partly selected; and a layer that
# does not start at the image's corner.
CASES = [
    ("whole", (None, None, None), OPENED + DRAGGED),
    ("left-edge", ("rectangle", (0, 40, 150, 100), None), OPENED),
    ("inset", ("rectangle", (37, 23, 150, 110), None), OPENED),
    ("inset-new-seed", ("rectangle", (37, 23, 150, 110), None), NEW_SEED),
    ("narrow", ("rectangle", (101, 61, 50, 70), None), OPENED),
    ("past-a-tile", ("rectangle", (70, 9, 140, 90), None), NEW_SEED),
    ("wide", ("rectangle", (150, 90, 260, 200), None), OPENED + DRAGGED),
    ("ellipse", ("ellipse", (81, 47, 170, 120), None), OPENED),
    ("layer-offset", ("rectangle", (77, 53, 150, 110), (40, 30)), OPENED),
]

PREVIEW = re.compile(rb"Quillmoor-DEBUG: [0-9:.]+: preview (\d+),(\d+) (\d+)x(\d+) \w+")
AREA = re.compile(rb"Quillmoor-DEBUG: [0-9:.]+: preview area at (\d+),(\d+) (\d+)x(\d+)")


def last(regex, text):
    found = regex.findall(text)
    return tuple(int(v) for v in found[-1]) if found else None


class Preview(q.TestCase):

    def shown_and_painted(self, name, selection, shots):
        """For each screenshot: its name, the view (x, y, width, height),
        the preview's pixels as shown, and OK's result over the view."""
        steps = [["wait", GRASS], ["log", r"preview \d+,"], ["sleep", 1.0]]
        steps += [[s[0], name + "-" + s[1]] if s[0] == "shot" else s for s in shots]
        steps += [["key", "Return"], ["gone", GRASS]]
        out, report, log = self.gimp.ui(OPEN % (selection, name),
                                        steps, env=DEBUG, profile=name)
        self.assertIsNotNone(report, log[-3000:])
        done = sum(report["steps"], [])
        self.assertNotIn("not found", done, log[-3000:])
        self.assertEqual(out, {"status": ["success", None]}, log[-3000:])
        with open(os.path.join(self.gimp.work, name + ".raw"), "rb") as f:
            result = q2.Pixels(W, H, 3, f.read())
        logged = log.encode()
        views = []
        for step in report["steps"]:
            if step[0] != "shot":
                continue
            upto = logged[:step[2]]
            view, area = last(PREVIEW, upto), last(AREA, upto)
            self.assertIsNotNone(view, "no preview drawn before " + step[1])
            self.assertIsNotNone(area, "no preview area logged before " + step[1])
            with open(os.path.join(self.gimp.work, "ui-%d" % self.gimp.count,
                                   step[1] + ".png"), "rb") as f:
                shot = q2.decode_png(f.read())
            views.append((step[1], view, crop_shown(shot, view, area),
                          crop(result, *view)))
        return views

    def test_the_preview_shows_what_ok_paints(self):
        for name, selection, shots in CASES:
            with self.subTest(name):
                views = self.shown_and_painted(name, selection, shots)
                self.assertEqual(len(views), sum(s[0] == "shot" for s in shots))
                for shot, view, shown, painted in views:
                    diff = shown.changed(painted)
                    self.assertEqual(len(diff), 0, "%s, view %r: %d pixels differ, e.g. %s"
                                     % (shot, view, len(diff), sorted(diff)[:8]))
                if DRAGGED[-1] in shots:
                    self.assertEqual(views[-1][1][:2], tuple(
                        v - d for v, d in zip(views[-2][1][:2], DRAG)),
                        "the drag did not move the view with the pointer")


def crop(pixels, x, y, w, h):
    c = pixels.channels
    rows = b"".join(pixels.data[((y + j) * pixels.width + x) * c:
                                ((y + j) * pixels.width + x + w) * c] for j in range(h))
    return q2.Pixels(w, h, c, rows)


def crop_shown(shot, view, area):
    """The view's pixels in a screenshot: the preview area draws the view
    centred in its allocation."""
    _, _, w, h = view
    ax, ay, aw, ah = area
    rgb = shot if shot.channels == 3 else q2.Pixels(
        shot.width, shot.height, 3,
        b"".join(shot.data[i:i + 3] for i in range(0, len(shot.data), shot.channels)))
    return crop(rgb, ax + (aw - w) // 2, ay + (ah - h) // 2, w, h)


if __name__ == "__main__":
    q.main()
