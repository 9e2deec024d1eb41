"""What the hostile-call and fault tests share: the four procedures as the
tests see them, the shading arithmetic with IEEE special values, and the
drawables a hostile script can hand a filter."""

import math
import os
import random
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "gimp"))
import qmgimp as q  # noqa: E402

G_MAXINT = 2 ** 31 - 1
G_MININT = -2 ** 31
FLT_MAX = 3.4028234663852886e38

DEFAULT_PALETTE = ((102, 51, 0), (153, 153, 102), (51, 102, 0), (0, 0, 0))
COLORS_KEY = "quillmoor_colors"


def f32(x):
    """x rounded to single precision as a C float store (overflow: an
    infinity of its sign)."""
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def narrow(d):
    """A FLOAT argument as the plug-ins narrow it: beyond the float range,
    the infinity of its sign."""
    if d > FLT_MAX:
        return math.inf
    if d < -FLT_MAX:
        return -math.inf
    return f32(d)


def low8(v):
    return v & 0xFF


class Proc:
    """One procedure: executable, Script-Fu name, its own arguments (name,
    type letter, default) before the twelve colour channels, and its
    records in the data store."""

    def __init__(self, exe, name, own, key=None, ui_key=None, title=None):
        self.exe, self.name = exe, name
        self.own = own
        self.key, self.ui_key, self.title = key, ui_key, title

    @property
    def own_names(self):
        return [n for n, _, _ in self.own]

    @property
    def types(self):
        return "iID" + "".join(t for _, t, _ in self.own) + "i" * 12

    @property
    def n_args(self):
        return 3 + len(self.own) + 12

    @property
    def is_filter(self):
        return bool(self.own)

    def values(self, palette=DEFAULT_PALETTE, **fields):
        vals = [d for _, _, d in self.own]
        for name, v in fields.items():
            vals[self.own_names.index(name)] = v
        return vals + [c for colour in palette for c in colour]

    def record(self, values):
        fmt = "<" + "".join("f" if t == "f" else "i" for _, t, _ in self.own) + "12i"
        return struct.pack(fmt, *values)

    def shading(self, values):
        """(scale, offset) of a record's values, as the plug-in holds them."""
        names = self.own_names
        return (narrow(values[names.index("bright_scale")]),
                narrow(values[names.index("bright_offset")]))

    @property
    def record_size(self):
        return 4 * (len(self.own) + 12)


GRASS = Proc("quillmoor-grass", "Quillmoor-Grass",
             [("grass_length", "i", 30), ("grass_thickness", "i", 3),
              ("grass_density", "i", 20), ("bright_scale", "f", 1.0),
              ("bright_offset", "f", 0.0)],
             "quillmoor_grass", "quillmoor_grass_ui", "Quillmoor: Grass Camouflage Filter")
SPRAWL = Proc("quillmoor-sprawl", "Quillmoor-Sprawl",
              [("density_of_sprawls", "i", 40), ("size_of_sprawl", "i", 50),
               ("bright_scale", "f", 0.5), ("bright_offset", "f", 0.0)],
              "quillmoor_sprawl", "quillmoor_sprawl_ui", "Quillmoor: Sprawl Camouflage Filter")
BLOB = Proc("quillmoor-blob", "Quillmoor-Blob",
            [("density_of_blobs", "i", 40), ("size_of_blob", "i", 40),
             ("bright_scale", "f", 0.5), ("bright_offset", "f", f32(0.1))],
            "quillmoor_blob", "quillmoor_bolb_ui", "Quillmoor: Blob Camouflage Filter")
COLORS = Proc("quillmoor-colors", "Quillmoor-Colors", [],
              COLORS_KEY, "quillmoor_colors_ui", "Quillmoor: Assign Color Values")
FILTERS = (GRASS, SPRAWL, BLOB)
ALL = FILTERS + (COLORS,)


def palette_record(flag, palette=DEFAULT_PALETTE):
    return struct.pack("<13i", flag, *[c for colour in palette for c in colour])


# ---------------------------------------------------------------------------
# Shading, with what the core defines for undefined settings: a NaN result
# falls back to the unshaded base value (to the channel when the offset is
# what is undefined).

def brightness(r, g, b):
    return f32(((0.3 * r + 0.7 * g) + 0.11 * b) / 283.05)


def mean_brightness(pixels):
    total, n = f32(0.0), 0
    for p in pixels:
        total = f32(total + brightness(p[0], p[1], p[2]))
        n += 1
    return f32(total / n)


def adjust(ratio, c, scale, offset, mean):
    factor = f32(ratio - mean)
    value = f32(offset * 255 + c)
    if factor > 0:
        factor = f32(factor * (255 - value) * scale)
    else:
        factor = f32(f32(factor * value) * scale)
    new = f32(value + factor)
    if math.isnan(new):
        new = float(c) if math.isnan(value) else value
    if new > 255:
        return 255
    if new < 0:
        return 0
    return int(new)


def flat_render(src_pixels, colour, scale, offset):
    """What a render that draws no shapes makes of these source pixels."""
    mean = mean_brightness(src_pixels)
    return [tuple(adjust(brightness(*p[:3]), c, scale, offset, mean) for c in colour)
            for p in src_pixels]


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
    """A drawable to call with, the pixels it is reset to before each call,
    and the box (layer coordinates) a successful render may change."""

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
    return fx
