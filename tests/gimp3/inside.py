# SPDX-License-Identifier: GPL-3.0-or-later
"""Helpers for batch scripts that run inside GIMP 3's Python-Fu (Gimp,
Gegl, Babl and GLib are already imported there).  A batch script execs
this file, does its work and calls done(result): the result goes to the
JSON file the host named in QM_RESULT."""

import json
import os

FORMATS = {3: "R'G'B' u8", 4: "R'G'B'A u8", 1: "Y' u8", 2: "Y'A u8"}
TYPES = {3: Gimp.ImageType.RGB_IMAGE, 4: Gimp.ImageType.RGBA_IMAGE,  # noqa: F821
         1: Gimp.ImageType.GRAY_IMAGE, 2: Gimp.ImageType.GRAYA_IMAGE}  # noqa: F821


def new_image(width, height, channels, data):
    """An image with one layer holding data (width x height x channels bytes)."""
    base = Gimp.ImageBaseType.GRAY if channels < 3 else Gimp.ImageBaseType.RGB  # noqa: F821
    img = Gimp.Image.new(width, height, base)  # noqa: F821
    layer = Gimp.Layer.new(img, "source", width, height, TYPES[channels], 100,
                           Gimp.LayerMode.NORMAL)  # noqa: F821
    img.insert_layer(layer, None, 0)
    put_pixels(layer, data)
    return img, layer


def put_pixels(layer, data):
    buf = layer.get_buffer()
    rect = Gegl.Rectangle.new(0, 0, layer.get_width(), layer.get_height())  # noqa: F821
    buf.set(rect, FORMATS[layer.get_bpp()], data)
    buf.flush()
    layer.update(0, 0, layer.get_width(), layer.get_height())


def pixels(layer):
    buf = layer.get_buffer()
    rect = Gegl.Rectangle.new(0, 0, layer.get_width(), layer.get_height())  # noqa: F821
    return bytes(buf.get(rect, 1.0, FORMATS[layer.get_bpp()], Gegl.AbyssPolicy.CLAMP))  # noqa: F821


def call(name, image=None, drawables=(), run_mode=None, **args):
    """Runs procedure name; returns (status nick, message or None).  Keyword
    arguments use the argument names with '_' for '-'."""
    proc = Gimp.get_pdb().lookup_procedure(name)  # noqa: F821
    if proc is None:
        return ("missing", None)
    config = proc.create_config()
    config.set_property("run-mode", Gimp.RunMode.NONINTERACTIVE if run_mode is None  # noqa: F821
                        else run_mode)
    if image is not None:
        config.set_property("image", image)
        config.set_core_object_array("drawables", list(drawables))
    for key, value in args.items():
        config.set_property(key.replace("_", "-"), value)
    result = proc.run(config)
    status = result.index(0)
    message = result.index(1) if result.length() > 1 else None
    return (status.value_nick, message)


def arguments(name):
    proc = Gimp.get_pdb().lookup_procedure(name)  # noqa: F821
    return [(p.get_name(), p.value_type.name) for p in proc.get_arguments()]


def save_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


def load_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def done(result):
    with open(os.environ["QM_RESULT"], "w") as f:
        json.dump(result, f)
