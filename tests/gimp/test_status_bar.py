#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The image window's status bar after a filter dialog, in GIMP's full
interface under Xvfb.  A filter started from the image window reports its
progress there, with a Cancel button; whatever the dialog went through
(Help, Cancel, Escape, OK, a preview that cannot render), the bar must be
clean again once the dialog has closed."""

import os
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "install"))
import qmgimp as q  # noqa: E402
import qminstall as qi  # noqa: E402
from filtercases import FilterDialogDriver  # noqa: E402
from qmfilters import BLOB, GRASS  # noqa: E402


class StatusBar(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.s = q.GimpSession(plugins=q.plugins(GRASS.exe, BLOB.exe), ui=True,
                              name="status-bar", artifacts=q.Config.artifacts)
        cls.s.__enter__()
        cls.d = cls.s.desktop
        # Help goes to GIMP's help system, which hands pages to the desktop's
        # browser: a recorder stands in for one.
        qi.install_help_recorder(cls.s.env, cls.s.tmpfile(".log"))
        # The pointer stays off the canvas, so the bar shows no coordinates.
        cls.d.run("xdotool", "mousemove", "1", "1")
        cls.img, cls.layer = cls.s.new_image(200, 150, fill=(128, 128, 128))
        cls.s.pdb("gimp-display-new", cls.img)
        cls.window = cls.d.wait_window(r".*\) 200x150 – GIMP$", regex=True, alive=cls.s.alive)
        time.sleep(2)

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    def status_bar_end(self, name):
        """The status bar's right end, where a running progress shows its
        Cancel button and nothing shows otherwise, as rows of pixels."""
        shot = self.d.screenshot(os.path.join(q.Config.artifacts, name), self.window)
        w, h = shot.width, shot.height
        return [[shot.pixel(x, y)[:3] for x in range(int(0.62 * w), int(0.79 * w))]
                for y in range(h - 30, h - 6)]

    def open_from_the_image_window(self, F):
        """Start F from the image window, as from its menu: through GIMP's
        action search."""
        self.d.key(self.window, "slash")
        search = self.d.wait_window("Search Actions", alive=self.s.alive)
        self.d.type(search, F.label)
        time.sleep(1.0)
        self.d.key(search, "Return")
        wid = self.d.wait_window(F.title, alive=self.s.alive)
        time.sleep(1.0)                  # the first preview render
        return wid

    def test_every_way_out_of_a_dialog_leaves_the_status_bar_clean(self):
        before = self.status_bar_end("status-bar-before.png")
        self.assertEqual(len({p for row in before for p in row}), 1,
                         "the status bar's end is not blank before any dialog")
        paths = [
            # label, filter, steps in the dialog ((row, text) typed into a
            # spin button; None: Help), the key that ends it.  Escape takes
            # the dialog's close path, as closing its window does.
            ("Escape", GRASS, [], "Escape"),
            ("Help, then Escape", GRASS, [None], "Escape"),
            ("Help, then Cancel", GRASS, [None], "alt+c"),
            ("Help, then OK", GRASS, [None], "alt+o"),
            ("a preview that cannot render, Help, then Escape", BLOB,
             [(1, "0"), None], "Escape"),
        ]
        for label, F, steps, last in paths:
            with self.subTest(label):
                wid = self.open_from_the_image_window(F)
                driver = FilterDialogDriver(self.s, F)
                driver.pos = 0
                for step in steps:
                    if step is None:
                        self.d.key(wid, "F1")
                        time.sleep(3)    # GIMP's help system answers
                    else:
                        driver.set_entry(wid, *step)
                        time.sleep(0.5)
                self.d.key(wid, last)
                self.d.wait_window(F.title, gone=True, timeout=20)
                time.sleep(1.5)
                name = "status-bar-after-%s.png" % label.replace(" ", "-").replace(",", "")
                self.assertTrue(self.status_bar_end(name) == before,
                                "a progress is left in the status bar (see %s)" % name)


if __name__ == "__main__":
    q.main()
