#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Grass filter inside a real GIMP 2.10: registration, renders, refused
calls, stored settings and the palette, and the dialog under Xvfb."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qmgimp as q  # noqa: E402
from filtercases import DialogCases, HeadlessCases, noise  # noqa: E402
from qmfilters import GRASS  # noqa: E402

F = GRASS
DEFAULTS = F.values()


class GrassHeadless(HeadlessCases, unittest.TestCase):
    """Registration, renders, refused calls, stored settings and the palette."""
    F = GRASS


class GrassDialog(DialogCases, unittest.TestCase):
    F = GRASS
    STORED_OWN = dict(grass_length=12, grass_thickness=4, grass_density=7,
                      bright_scale=1.5, bright_offset=-0.25)
    # Density 1 asks for a handful of blades over the previewed area;
    # density 100 covers it.
    SPARSE = [(0, "1")]
    DENSE = [(0, "100")]


class GrassUndo(unittest.TestCase):
    """GIMP's full interface under Xvfb: the PDB cannot undo, the keyboard
    can.  One Ctrl+Z after a render restores the layer exactly, so the
    render is a single undo step; Ctrl+Y brings it back."""

    def test_render_is_one_undo_step(self):
        with q.GimpSession(plugins=q.plugins(F.exe), ui=True, name="grass-undo",
                           artifacts=q.Config.artifacts) as s:
            img, layer = s.image_from_pixels(noise(64, 48, 3, seed=3))
            s.select_rect(img, 5, 5, 40, 30)
            s.pdb("gimp-display-new", img)
            s.pdb("gimp-displays-flush")
            wid = s.desktop.wait_window(r"\[Untitled\].* – GIMP$", regex=True, alive=s.alive)
            before = s.read_pixels(layer)
            out = q.run_case(s, F.proc, [q.RUN_NONINTERACTIVE, img, layer] + DEFAULTS,
                             watch=[layer])
            q.check_outcome(self, s, out, q.Expect("success", changes=True))
            rendered = s.read_pixels(layer)
            s.desktop.key(wid, "ctrl+z")
            self.assertEqual(self.wait_pixels(s, layer, before), before, "one undo did not restore the layer")
            s.desktop.key(wid, "ctrl+y")
            self.assertEqual(self.wait_pixels(s, layer, rendered), rendered, "redo did not bring the render back")

    def wait_pixels(self, s, layer, want, timeout=10):
        deadline = time.time() + timeout
        while True:
            got = s.read_pixels(layer)
            if got == want or time.time() > deadline:
                return got
            time.sleep(0.1)


if __name__ == "__main__":
    q.main()
