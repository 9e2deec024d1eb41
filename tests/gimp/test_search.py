#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""GIMP 2.10's action search (the "/" key) in the full interface under
Xvfb.  It matches what a user types against each action's label and its
tooltip, which for a plug-in is the procedure's blurb: "camouflage" with a
filter's name finds that filter, and Return opens its dialog."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qmgimp as q  # noqa: E402
from filtercases import noise  # noqa: E402
from qmfilters import BLOB, GRASS, SPRAWL  # noqa: E402

# What each search finds: (typed, the dialog that opens).
CASES = [
    ("camouflage grass", "Quillmoor: Grass Camouflage Filter"),
    ("camouflage sprawl", "Quillmoor: Sprawl Camouflage Filter"),
    ("camouflage blob", "Quillmoor: Blob Camouflage Filter"),
]


class ActionSearch(unittest.TestCase):

    def test_camouflage_finds_each_filter(self):
        exes = [F.exe for F in (GRASS, SPRAWL, BLOB)]
        with q.GimpSession(plugins=q.plugins(*exes), ui=True, name="search",
                           artifacts=q.Config.artifacts) as s:
            img, _ = s.image_from_pixels(noise(64, 48, 3, seed=5))
            s.pdb("gimp-display-new", img)
            s.pdb("gimp-displays-flush")
            image_window = s.desktop.wait_window(r"\[Untitled\].* – GIMP$", regex=True,
                                                 alive=s.alive)
            if q.Config.artifacts:
                # What the search lists for the word alone, for the record.
                s.desktop.key(image_window, "slash")
                search = s.desktop.wait_window("Search Actions", alive=s.alive)
                s.desktop.type(search, "camouflage")
                time.sleep(1.0)
                s.desktop.screenshot(os.path.join(q.Config.artifacts, "search-camouflage.png"))
                s.desktop.key(search, "Escape")
                s.desktop.wait_window("Search Actions", gone=True, alive=s.alive)
            for typed, title in CASES:
                with self.subTest(typed=typed):
                    s.desktop.key(image_window, "slash")
                    search = s.desktop.wait_window("Search Actions", alive=s.alive)
                    s.desktop.type(search, typed)
                    s.desktop.key(search, "Return")
                    dialog = s.desktop.wait_window(title, alive=s.alive)
                    if q.Config.artifacts:
                        name = "search-%s.png" % typed.split()[-1]
                        s.desktop.screenshot(os.path.join(q.Config.artifacts, name), dialog)
                    s.desktop.key(dialog, "Escape")
                    s.desktop.wait_window(title, gone=True, alive=s.alive)


if __name__ == "__main__":
    q.main()
