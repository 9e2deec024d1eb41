# SPDX-License-Identifier: GPL-3.0-or-later
"""What the hostile-call and fault tests share beyond the procedures and the
shading arithmetic of qmfilters: the flat render and the drawables a
hostile script can hand a filter."""

import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "gimp"))
import qmgimp as q  # noqa: E402

# The procedures and the shading arithmetic, for the test files.
from qmfilters import (ALL, BLOB, COLORS, COLORS_KEY, DEFAULT_PALETTE,  # noqa: E402,F401
                       FILTERS, GRASS, SPRAWL, mean_brightness, narrow,
                       palette_record, shade)
from qmgimp import f32  # noqa: E402,F401

G_MAXINT = 2 ** 31 - 1
G_MININT = -2 ** 31


def low8(v):
    return v & 0xFF


def flat_render(src_pixels, colour, scale, offset):
    """What a render that draws no shapes makes of these source pixels."""
    mean = mean_brightness(src_pixels)
    return [shade(p, colour, scale, offset, mean) for p in src_pixels]


# ---------------------------------------------------------------------------
# Drawables.

def noise(width, height, channels, seed):
    rnd = random.Random(seed)
    return q.Pixels(width, height, channels,
                    bytes(rnd.randrange(256) for _ in range(width * height * channels)))


def region(pix, box):
    x, y, w, h = box
    return [pix.pixel(i, j) for j in range(y, y + h) for i in range(x, x + w)]


def box_cells(box):
    x, y, w, h = box
    return {(i, j) for i in range(x, x + w) for j in range(y, y + h)}


class Fixture:
    """A drawable to call with, the pixels it is reset to before each call
    (None: one nothing may write to), and the box (layer coordinates) a
    successful render may change."""

    def __init__(self, image, drawable, pixels, box):
        self.image, self.drawable, self.pixels, self.box = image, drawable, pixels, box


FLAT_BOX = (3, 4, 10, 10)    # asks every filter's defaults for no shapes


def make_fixtures(s):
    """The drawables of the hostile table, by name."""
    fx = {}

    def layer_image(name, pix, box=None, select=None, palette=None):
        img, layer = s.image_from_pixels(pix, palette=palette)
        if select:
            s.select_rect(img, *select)
        fx[name] = Fixture(img, layer, pix, box or (0, 0, pix.width, pix.height))
        return img, layer

    layer_image("plain", noise(40, 30, 3, 1))
    layer_image("flat", noise(16, 16, 3, 2), box=FLAT_BOX, select=FLAT_BOX)
    layer_image("rgba", noise(20, 20, 4, 3))
    layer_image("1x1", noise(1, 1, 3, 4))
    layer_image("1x5000", noise(1, 5000, 3, 5))
    layer_image("5000x1", noise(5000, 1, 3, 6))
    layer_image("grey", noise(12, 12, 1, 7))
    layer_image("grey+alpha", noise(12, 12, 2, 8))
    idx = q.Pixels(12, 12, 1, bytes(i % 7 for i in range(144)))
    layer_image("indexed", idx, palette=[(i * 30, 255 - i * 30, 40) for i in range(7)])

    img, layer = s.image_from_pixels(noise(20, 20, 3, 9))
    chan = s.pdb("gimp-channel-new", img, 20, 20, "Channel", 50.0, q.Raw("'(0 0 0)"))[0]
    s.pdb("gimp-image-insert-channel", img, chan, 0, 0)
    s.fill(chan, 90)
    fx["channel"] = Fixture(img, chan, s.read_pixels(chan), (0, 0, 20, 20))

    img, layer = s.image_from_pixels(noise(20, 20, 4, 10))
    mask = s.pdb("gimp-layer-create-mask", layer, 0)[0]
    s.pdb("gimp-layer-add-mask", layer, mask)
    fx["layer mask"] = Fixture(img, mask, s.read_pixels(mask), (0, 0, 20, 20))

    # A selection that was made and taken away again is empty: GIMP then
    # treats the whole layer as selected.
    layer_image("empty selection", noise(24, 18, 3, 11))
    e = fx["empty selection"]
    s.select_rect(e.image, 2, 2, 8, 8)
    s.select_rect(e.image, 2, 2, 8, 8, op=1)

    img = s.pdb("gimp-image-new", 60, 60, q.Raw("RGB"))[0]
    pix = noise(10, 10, 3, 12)
    layer = s.add_layer_from_pixels(img, pix, x=40, y=40)
    s.select_rect(img, 0, 0, 20, 20)
    fx["selection outside the layer"] = Fixture(img, layer, pix, (0, 0, 0, 0))

    # 30 x 20 at (-10, -8) on a 40 x 30 canvas: without a selection the
    # whole layer is rendered, also where it lies off the canvas; with all
    # selected, only the part on the canvas.
    for name, select_all in (("layer partly off canvas", False),
                             ("layer partly off canvas, all selected", True)):
        img = s.pdb("gimp-image-new", 40, 30, q.Raw("RGB"))[0]
        pix = noise(30, 20, 3, 13)
        layer = s.add_layer_from_pixels(img, pix, x=-10, y=-8)
        if select_all:
            s.pdb("gimp-selection-all", img)
        fx[name] = Fixture(img, layer, pix, (10, 8, 20, 12) if select_all else (0, 0, 30, 20))

    # Drawables GIMP lets no plug-in change: a layer group, a layer whose
    # pixels are locked, and a layer in a group whose pixels are locked.
    img, layer = layer_image("locked layer", noise(16, 12, 3, 14))
    s.pdb("gimp-item-set-lock-content", layer, 1)
    fx["locked layer"].pixels = None
    for name in ("layer group", "layer in a locked group"):
        img, layer = s.image_from_pixels(noise(16, 12, 3, 15))
        group = s.pdb("gimp-layer-group-new", img)[0]
        s.pdb("gimp-image-insert-layer", img, group, 0, 0)
        s.pdb("gimp-image-reorder-item", img, layer, group, 0)
        if name == "layer group":
            fx[name] = Fixture(img, group, None, (0, 0, 16, 12))
        else:
            s.pdb("gimp-item-set-lock-content", group, 1)
            fx[name] = Fixture(img, layer, None, (0, 0, 16, 12))
    return fx
