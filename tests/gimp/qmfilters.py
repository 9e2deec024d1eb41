# SPDX-License-Identifier: GPL-3.0-or-later
"""What the tests know about the Quillmoor procedures: argument tables,
records in the data store, and the shading arithmetic that predicts pixels
(single-precision steps emulated with struct round trips), IEEE special
values included."""

import math
import re
import struct

from qmgimp import f32

# Default palette: background, colour 1, colour 2, colour 3.
DEFAULT_PALETTE = ((102, 51, 0), (153, 153, 102), (51, 102, 0), (0, 0, 0))

# The named palettes of the palette dialog's Palettes row, in its order.
PRESETS = {
    "Woodland": DEFAULT_PALETTE,
    "Desert": ((200, 175, 130), (225, 205, 160), (160, 120, 80), (100, 75, 50)),
    "Snow": ((220, 222, 228), (165, 170, 178), (110, 116, 122), (48, 52, 58)),
    "Urban": ((125, 125, 120), (180, 180, 175), (85, 85, 88), (35, 35, 38)),
    "Night": ((30, 35, 50), (52, 60, 80), (70, 78, 95), (15, 18, 28)),
}

COLOR_ARGS = [("BGColor_Red", "bgcolor_red"), ("BGColor_Green", "bgcolor_green"),
              ("BGColor_Blue", "bgcolor_blue"), ("Color1_Red", "color1_red"),
              ("Color1_Green", "color1_green"), ("Color1_Blue", "color1_blue"),
              ("Color2_Red", "color2_red"), ("Color2_Green", "color2_green"),
              ("Color2_Blue", "color2_blue"), ("Color3_Red", "color3_red"),
              ("Color3_Green", "color3_green"), ("Color3_Blue", "color3_blue")]

STANDARD_ARGS = [(0, "run_mode", "Interactive, non-interactive"),
                 (13, "image", "Input image"),
                 (16, "drawable", "Input drawable")]

TYPE_LETTER = {0: "i", 3: "f", 4: "s", 13: "I", 14: "L", 15: "C", 16: "D"}


FLT_MAX = 3.4028234663852886e38


def narrow(d):
    """A FLOAT argument as the plug-ins narrow it: beyond the float range,
    the infinity of its sign."""
    if d > FLT_MAX:
        return math.inf
    if d < -FLT_MAX:
        return -math.inf
    return f32(d)


def canonical(name):
    """GIMP 2.10 shows procedure and argument names canonicalised: every
    character other than a letter, digit or '-' becomes '-'."""
    return re.sub(r"[^A-Za-z0-9-]", "-", name)


class Filter:
    """One camouflage filter: procedure, argument table, records, dialog."""
    is_filter = True

    def __init__(self, exe, pdb_name, label, own_args, own_defaults, own_format,
                 own_names, key, ui_key, title, entries):
        self.exe = exe
        self.pdb_name = pdb_name                 # as installed
        self.proc = canonical(pdb_name)          # as Script-Fu calls it
        self.label = label
        self.args = STANDARD_ARGS + own_args + [(0, n, d) for n, d in COLOR_ARGS]
        self.own_defaults = list(own_defaults)
        self.own_format = own_format
        self.own_names = list(own_names)         # record fields before the colours
        self.scale_index = self.own_names.index("bright_scale")
        self.offset_index = self.own_names.index("bright_offset")
        self.key, self.ui_key = key, ui_key
        self.record_format = "<" + own_format + "12i"
        self.record_size = struct.calcsize(self.record_format)
        self.title = title
        self.entries = entries       # [(label, field index in the record)] in row order

    @property
    def n_args(self):
        return len(self.args)

    @property
    def types(self):
        return "".join(TYPE_LETTER[t] for t, _, _ in self.args)

    @property
    def default_shading(self):
        """(bright_scale, bright_offset) of the defaults."""
        return (self.own_defaults[self.scale_index], self.own_defaults[self.offset_index])

    def is_float(self, index):
        return self.own_format[index] == "f"

    def step(self, index):
        """What one Up in the field's spin button adds."""
        return 0.01 if self.is_float(index) else 1

    def values(self, palette=DEFAULT_PALETTE, **own):
        """The record values: own settings (defaults unless given by field
        name) followed by the 12 colour channels."""
        vals = list(self.own_defaults)
        for name, v in own.items():
            vals[self.own_names.index(name)] = v
        return vals + [c for colour in palette for c in colour]

    def record(self, values):
        return struct.pack(self.record_format, *values)

    def shading(self, values):
        """(scale, offset) of a record's values, as the plug-in holds them."""
        return (narrow(values[self.scale_index]), narrow(values[self.offset_index]))

    def unpack(self, blob):
        return list(struct.unpack(self.record_format, blob))


GRASS = Filter(
    exe="quillmoor-grass", pdb_name="Quillmoor_Grass", label="Grass",
    own_args=[(0, "Length", "grass_length"), (0, "Width", "grass_thickness"),
              (0, "Density", "grass_density"), (3, "Brightness Scale", "bright_scale"),
              (3, "Brightness Offset", "bright_offset")],
    own_defaults=[30, 3, 20, 1.0, 0.0], own_format="iiiff",
    own_names=["grass_length", "grass_thickness", "grass_density",
               "bright_scale", "bright_offset"],
    key="quillmoor_grass", ui_key="quillmoor_grass_ui",
    title="Quillmoor: Grass Camouflage Filter",
    entries=[("Density:", 2), ("Length:", 0), ("Width:", 1),
             ("Brightness Scale Factor", 3), ("Brightness Offset", 4)])

# Sprawl and Blob share a layout: density, size, scale, offset, colours.
SHAPE_ENTRIES = [("Density:", 0), ("Size:", 1), ("Brightness Scale Factor", 2),
                 ("Brightness Offset", 3)]

SPRAWL = Filter(
    exe="quillmoor-sprawl", pdb_name="Quillmoor_Sprawl", label="Sprawl",
    own_args=[(0, "Density", "Density of Sprawls"), (0, "Size", "Size of Sprawl"),
              (3, "Brightness Scale", "bright_scale"),
              (3, "Brightness Offset", "bright_offset")],
    own_defaults=[40, 50, 0.5, 0.0], own_format="iiff",
    own_names=["density_of_sprawls", "size_of_sprawl", "bright_scale", "bright_offset"],
    key="quillmoor_sprawl", ui_key="quillmoor_sprawl_ui",
    title="Quillmoor: Sprawl Camouflage Filter", entries=SHAPE_ENTRIES)

BLOB = Filter(
    exe="quillmoor-blob", pdb_name="Quillmoor_Blob", label="Blob",
    own_args=[(0, "Density", "Density of Blobs"), (0, "Size", "Size of Blob"),
              (3, "Brightness Scale", "bright_scale"),
              (3, "Brightness Offset", "bright_offset")],
    own_defaults=[40, 40, 0.5, f32(0.1)], own_format="iiff",
    own_names=["density_of_blobs", "size_of_blob", "bright_scale", "bright_offset"],
    key="quillmoor_blob", ui_key="quillmoor_bolb_ui",     # "bolb" as the plug-in spells it
    title="Quillmoor: Blob Camouflage Filter", entries=SHAPE_ENTRIES)

FILTERS = [GRASS, SPRAWL, BLOB]

MENU_PATH = "<Image>/Filters/Quillmoor/"

COLORS_KEY = "quillmoor_colors"


class PalettePlugin:
    """The palette plug-in: procedure, argument table, records, dialog."""
    exe = "quillmoor-colors"
    pdb_name = "Quillmoor_Colors"
    proc = canonical(pdb_name)
    label = "Assign Colors"
    args = STANDARD_ARGS + [(0, n, d) for n, d in COLOR_ARGS]
    n_args = len(args)
    types = "".join(TYPE_LETTER[t] for t, _, _ in args)
    key, ui_key = COLORS_KEY, "quillmoor_colors_ui"
    record_size = 52
    title = "Quillmoor: Assign Color Values"
    groups = ["Back Ground Color", "Color 1", "Color 2", "Color 3"]
    is_filter = False
    own_names = []

    @staticmethod
    def values(palette=DEFAULT_PALETTE):
        """The procedure's own arguments: the 12 colour channels."""
        return [c for colour in palette for c in colour]


COLORS = PalettePlugin
ALL = FILTERS + [COLORS]


def palette_record(flag, palette):
    """The 52-byte "quillmoor_colors" record."""
    return struct.pack("<13i", flag, *[c for colour in palette for c in colour])


def palette_of(values):
    """The four colours at the end of a record's values."""
    c = values[-12:]
    return tuple(tuple(c[i:i + 3]) for i in range(0, 12, 3))


# ---------------------------------------------------------------------------
# Shading arithmetic.

def brightness(r, g, b):
    return f32(((0.3 * r + 0.7 * g) + 0.11 * b) / 283.05)


def mean_brightness(pixels):
    """Mean luminance of (r, g, b, ...) tuples, summed in single precision."""
    total = f32(0.0)
    n = 0
    for p in pixels:
        total = f32(total + brightness(p[0], p[1], p[2]))
        n += 1
    return f32(total / n)


def adjust(ratio, c, scale, offset, mean):
    """One channel shaded.  A NaN result falls back to the unshaded base
    value (to the channel when the offset is what is undefined)."""
    scale, offset = f32(scale), f32(offset)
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


def shade(src, colour, scale, offset, mean):
    """The shaded (r, g, b) of `colour` over source pixel `src`."""
    ratio = brightness(src[0], src[1], src[2])
    return tuple(adjust(ratio, c, scale, offset, mean) for c in colour)
