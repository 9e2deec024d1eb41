#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Sprawl filter inside a real GIMP 2.10: the checks every filter passes
(filtercases.py) with the Sprawl filter's own rows."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qmgimp as q  # noqa: E402
from filtercases import DialogCases, HeadlessCases  # noqa: E402
from qmfilters import DEFAULT_PALETTE, SPRAWL  # noqa: E402


class SprawlHeadless(HeadlessCases, unittest.TestCase):
    F = SPRAWL

    def extra_flat_rows(self):
        # Over the whole 16 x 16 image the defaults ask for one sprawl; these
        # settings ask for none.  A size of 0 must not divide by zero.
        F, whole = self.F, (0, 0, 16, 16)
        bg = (90, 180, 45)
        pal = (bg,) + DEFAULT_PALETTE[1:]
        return [
            ("size 0", q.RUN_NONINTERACTIVE, F.values(pal, size_of_sprawl=0), bg)
            + F.default_shading + (whole,),
            ("density 0", q.RUN_NONINTERACTIVE, F.values(pal, density_of_sprawls=0), bg)
            + F.default_shading + (whole,),
            ("negative density", q.RUN_NONINTERACTIVE, F.values(pal, density_of_sprawls=-40), bg)
            + F.default_shading + (whole,),
        ]


class SprawlDialog(DialogCases, unittest.TestCase):
    F = SPRAWL
    STORED_OWN = dict(density_of_sprawls=30, size_of_sprawl=20, bright_scale=0.4,
                      bright_offset=0.25)
    # The fewest sprawls the dialog allows: density 20 of size 100, four of
    # them over the preview, which still cover 35 to 60 % of it; the most:
    # density 500 of size 5 (each still drawn with a 40-pixel stamp).
    SPARSE = [(0, "20"), (1, "100")]
    DENSE = [(0, "500"), (1, "5")]
    SPARSE_MAX = 0.75
    SPARSE_FACTOR = None      # the defaults cover about two thirds: too close to tell


if __name__ == "__main__":
    q.main()
