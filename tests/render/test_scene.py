#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""quillmoor-render fitted to a scene: the palette taken from a picture
(--palette-from) and seamless tiles (--tile).  No GIMP needed."""

import argparse
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "gimp"))
import qmgimp as q  # noqa: E402  (PNG reading and writing, standard library only)
import test_cli  # noqa: E402

# No shading: every output pixel is one of the four palette colours.
UNSHADED = ["--bright-scale", "0", "--bright-offset", "0"]

# Four colours in shares of 40, 30, 20 and 10 %: the palette they give is
# known exactly (background the most common, the others lightest first).
SCENE = [(60, 90, 30), (200, 190, 150), (120, 80, 40), (20, 30, 10)]
SCENE_OPTIONS = "--bg '#3c5a1e' --color1 '#c8be96' --color2 '#785028' --color3 '#141e0a'"


def scene(width, height, colours=SCENE, shares=(4, 3, 2, 1), channels=3, alpha=255):
    """Vertical stripes of the colours, repeating every ten columns in the
    given shares."""
    column = [c for c, n in zip(colours, shares) for _ in range(n)]
    row = b"".join(bytes(column[x % len(column)]) + (bytes([alpha]) if channels == 4 else b"")
                   for x in range(width))
    return q.Pixels(width, height, channels, row * height)


colours = test_cli.colours


def hexes(text):
    """The colours of the palette line in a run's stderr."""
    text = next(line for line in text.splitlines() if "palette" in line)
    return [tuple(int(h[i:i + 2], 16) for i in (1, 3, 5)) for h in text.split("'")[1::2]]


class Scene(unittest.TestCase):

    # The command line tests' own helpers, borrowed rather than inherited so
    # that their tests do not run twice.
    setUp = test_cli.Cli.setUp
    path = test_cli.Cli.path
    write_png = test_cli.Cli.write_png
    read_png = test_cli.Cli.read_png
    run_cli = test_cli.Cli.run_cli

    def render(self, *args, stderr=""):
        """A render that must succeed with the given stderr; its pixels."""
        out = self.path("out-%d.png" % len(os.listdir(self.dir)))
        r = self.run_cli(*args, out)
        self.assertEqual((r.returncode, r.stderr), (0, stderr), args)
        return self.read_png(out)

    # -- --palette-from ------------------------------------------------------

    def test_palette_from_a_file_is_told_and_the_told_options_repeat_it(self):
        terrain = self.write_png("terrain.png", scene(50, 20))
        grey = self.write_png("grey.png", q.Pixels(64, 48, 3, bytes([128]) * 64 * 48 * 3))
        told = "quillmoor-render: palette %s\n" % SCENE_OPTIONS
        for pattern in ("grass", "sprawl", "blob"):
            with self.subTest(pattern=pattern):
                out = self.render(pattern, "--seed", "5", *UNSHADED, "--palette-from", terrain,
                                  grey, stderr=told)
                self.assertEqual(colours(out), set(SCENE))
                again = self.render(pattern, "--seed", "5", *UNSHADED,
                                    *[w.strip("'") for w in SCENE_OPTIONS.split()], grey)
                self.assertEqual(out.data, again.data)

    def test_given_colours_win_and_the_rest_come_from_the_picture(self):
        terrain = self.write_png("terrain.png", scene(50, 20))
        grey = self.write_png("grey.png", q.Pixels(64, 48, 3, bytes([128]) * 64 * 48 * 3))
        out = self.path("out.png")
        r = self.run_cli("blob", "--seed", "5", *UNSHADED, "--bg", "1,2,3",
                         "--palette-from", terrain, "--color2", "#0000ff", grey, out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(hexes(r.stderr), [(1, 2, 3), SCENE[1], (0, 0, 255), SCENE[3]])
        self.assertEqual(colours(self.read_png(out)), {(1, 2, 3), SCENE[1], (0, 0, 255), SCENE[3]})

    def test_palette_from_input_leaves_out_the_region(self):
        """The region is what the camouflage covers; its colours are the
        ones the camouflage is not to look like.  Here the region is red;
        without a region the red is the most common colour and the
        background."""
        pix = scene(80, 60, channels=4)
        red = bytes([250, 0, 0, 255])
        data = bytearray(pix.data)
        for y in range(10, 50):
            for x in range(10, 70):
                data[(y * 80 + x) * 4:(y * 80 + x) * 4 + 4] = red
        photo = self.write_png("photo.png", q.Pixels(80, 60, 4, bytes(data)))

        r = self.run_cli("grass", "--seed", "1", "--quiet", "--region", "10,10,60,40",
                         "--palette-from", "input", photo, self.path("a.png"))
        self.assertEqual(r.returncode, 0, r.stderr)
        r = self.run_cli("grass", "--seed", "1", "--region", "10,10,60,40",
                         "--palette-from", "input", photo, self.path("a.png"))
        self.assertEqual(hexes(r.stderr), SCENE)
        r = self.run_cli("grass", "--seed", "1", "--palette-from", "input", photo,
                         self.path("b.png"))
        self.assertEqual(hexes(r.stderr)[0], (250, 0, 0))
        # A region over all the picture leaves nothing around it: the
        # palette is the whole picture's.
        r = self.run_cli("grass", "--seed", "1", "--region", "0,0,80,60",
                         "--palette-from", "input", photo, self.path("c.png"))
        self.assertEqual(hexes(r.stderr)[0], (250, 0, 0))

    def test_palette_from_input_is_what_lies_next_to_the_region(self):
        """Grass next to the region, sky beyond (far more of it, as in a
        dune photo): the grass next to the patch is what it is to blend
        into, so it is the background; the sky, out of reach, is in no
        colour at all."""
        grass, sky, patch = (200, 170, 60), (120, 170, 230), (90, 60, 30)
        data = bytearray()
        for y in range(200):
            for x in range(300):
                # The region 130,80,40,40, a band of grass around it as wide
                # as the reach of its surroundings (32 pixels).
                d = max(130 - x, x - 169, 80 - y, y - 119, 0)
                data += bytes(patch if d == 0 else grass if d <= 32 else sky)
        photo = self.write_png("dune.png", q.Pixels(300, 200, 3, bytes(data)))
        r = self.run_cli("grass", "--seed", "1", "--region", "130,80,40,40",
                         "--palette-from", "input", photo, self.path("a.png"))
        self.assertEqual(r.returncode, 0, r.stderr)
        got = hexes(r.stderr)
        self.assertEqual(got[0], grass)
        self.assertNotIn(sky, got)
        self.assertNotIn(patch, got)
        # Without the region, the whole photo: mostly sky.
        r = self.run_cli("grass", "--seed", "1", "--palette-from", "input", photo,
                         self.path("b.png"))
        self.assertEqual(hexes(r.stderr)[0], sky)

    def test_transparent_pixels_give_no_colour(self):
        pix = scene(40, 10, colours=[(255, 0, 255)] * 4, channels=4, alpha=0)
        data = bytearray(pix.data)
        data[0:4] = bytes([9, 8, 7, 255])
        clear = self.write_png("clear.png", q.Pixels(40, 10, 4, bytes(data)))
        grey = self.write_png("grey.png", q.Pixels(8, 8, 3, bytes([128]) * 192))
        r = self.run_cli("blob", "--palette-from", clear, grey, self.path("o.png"))
        self.assertEqual(r.returncode, 0, r.stderr)
        # The one opaque colour, and the pattern colours made from it (no
        # magenta: lighter greys, apart).
        got = hexes(r.stderr)
        self.assertEqual(got[0], (9, 8, 7))
        for c in got[1:]:
            self.assertLessEqual(max(c) - min(c), 3, got)
        self.assertEqual(len(set(got)), 4, got)

    def test_palette_from_failures(self):
        grey = self.write_png("grey.png", q.Pixels(8, 8, 3, bytes([128]) * 192))
        clear = self.write_png("clear.png", q.Pixels(8, 8, 4, bytes(8 * 8 * 4)))
        out = self.path("o.png")
        cases = [
            (["--palette-from", self.path("missing.png"), grey], 1, "--palette-from: "),
            (["--palette-from", grey + ".not", grey], 1, "--palette-from: "),
            (["--palette-from", clear, grey], 1, "has no opaque pixel"),
            (["--palette-from", "input", clear], 1, "has no opaque pixel"),
            (["--palette-from", "input", "--canvas", "8x8"], 2, "--palette-from input"),
            (["--palette-from", "", grey], 2, "--palette-from"),
        ]
        for args, status, text in cases:
            with self.subTest(args=args):
                r = self.run_cli("blob", *args, out)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertIn(text, r.stderr)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertFalse(os.path.exists(out))


    # -- --tile ----------------------------------------------------------------
    # That a tile is the pattern painted on a torus, pixel for pixel, the
    # core's tests show against a literal reference; here the command line
    # must paint that tile wherever it paints.

    def test_tile_same_seed_same_tile_and_not_the_plain_pattern(self):
        for pattern in ("grass", "sprawl", "blob"):
            with self.subTest(pattern=pattern):
                args = (pattern, "--seed", "11", "--quiet", "--canvas", "90x70")
                tile = self.render(*args, "--tile")
                self.assertEqual(tile.data, self.render(*args, "--tile").data)
                self.assertNotEqual(tile.data, self.render(*args).data)

    def test_tile_over_an_input_tiles_the_region(self):
        """The region is the tile: it is what the rest of the picture's
        copy of it would be on its own, and nothing outside it changes."""
        photo = test_cli.noise(70, 50, 4, seed=3)
        path = self.write_png("photo.png", photo)
        part = self.write_png("part.png", test_cli.crop(photo, 10, 5, 48, 40))
        for pattern in ("grass", "sprawl", "blob"):
            with self.subTest(pattern=pattern):
                args = (pattern, "--seed", "4", "--quiet", "--tile")
                whole = self.render(*args, "--region", "10,5,48,40", path)
                alone = self.render(*args, part)
                self.assertEqual(test_cli.crop(whole, 10, 5, 48, 40).data, alone.data)
                outside = [i for i in range(70 * 50)
                           if not (10 <= i % 70 < 58 and 5 <= i // 70 < 45)]
                self.assertEqual([whole.data[4 * i:4 * i + 4] for i in outside],
                                 [photo.data[4 * i:4 * i + 4] for i in outside])


def main():
    ap = argparse.ArgumentParser(add_help=False)
    ap.add_argument("--render", required=True, help="the quillmoor-render executable")
    args, rest = ap.parse_known_args()
    test_cli.RENDER = os.path.abspath(args.render)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
