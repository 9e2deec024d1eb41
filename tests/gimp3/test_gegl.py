#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Quillmoor GEGL operations paint quillmoor-render's bytes: through
GEGL alone, whatever rectangles are asked for and on any number of
threads; and in GIMP 3 as the filters' non-destructive call, after an
edit with the selection gone, through an XCF round trip, merged, and on a
layer group.  The module is installed where the per-user installer puts
it, $XDG_DATA_HOME/gegl-0.4/plug-ins."""

import hashlib
import json
import os
import random
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "gimp"))
import qmgimp3 as q  # noqa: E402
import qmgimp as q2  # noqa: E402

MODULE = "quillmoor-gegl.so"
PALETTE = [30, 60, 20, 200, 180, 90, 10, 120, 40, 90, 20, 10]
DEFAULT_PALETTE = [102, 51, 0, 153, 153, 102, 51, 102, 0, 0, 0, 0]
PALETTE_OPTIONS = ["--bg", "30,60,20", "--color1", "200,180,90", "--color2", "10,120,40",
                   "--color3", "90,20,10"]
CHANNELS = ["%s_%s" % (c, k) for c in ("bg", "color1", "color2", "color3")
            for k in ("red", "green", "blue")]

# Through GEGL alone: (pattern, width, height, channels, seed, properties,
# region or None, GEGL threads, quillmoor-render options).
GEGL_CASES = [
    ("grass", 120, 90, 3, 7, {}, None, 1, []),
    ("grass", 90, 70, 4, 2021, {"length": 10, "width": 2, "density": 30,
                                "bright-scale": 1.5, "bright-offset": -0.25}, None, 4,
     ["--length", "10", "--width", "2", "--density", "30", "--bright-scale", "1.5",
      "--bright-offset", "-0.25"]),
    # A region inside the input: the rest passes unchanged.
    ("sprawl", 97, 75, 4, 12345, {"density": 120, "size": 10, "bright-scale": 0.8,
                                  "bright-offset": 0.05}, (5, 9, 70, 45), 4,
     ["--density", "120", "--size", "10", "--bright-scale", "0.8",
      "--bright-offset", "0.05"]),
    ("blob", 96, 64, 3, 3, {"tileable": True}, None, 2, ["--tile"]),
    # Digital squares, alone and in a seamless tile.
    ("grass", 90, 70, 3, 8, {"pixel": 4, "length": 20, "width": 6}, (3, 5, 61, 47), 3,
     ["--pixel", "4", "--length", "20", "--width", "6"]),
    ("sprawl", 96, 64, 4, 9, {"pixel": 6, "tileable": True}, None, 2,
     ["--pixel", "6", "--tile"]),
    # The colours as GeglColor properties, and the top seed every GEGL takes.
    ("blob", 80, 60, 4, 2 ** 31 - 1, {"colors": PALETTE}, (0, 20, 80, 40), 3,
     PALETTE_OPTIONS),
    # A region reaching past the input has no pixels for its statistics:
    # nothing is painted (None: the input itself is expected).
    ("sprawl", 60, 40, 3, 5, {}, (50, 30, 20, 20), 2, None),
]

# Edits of one operation in one graph, each rendered in turn: a shading
# change and a colour change reuse the pattern, a density change paints
# anew, and going back to the first settings gives the first bytes.
# (properties set, quillmoor-render options of the settings then in force)
EDIT_SRC = (88, 66, 4)
EDIT_SEED = 99
EDITS = [
    ({}, []),
    ({"bright-scale": 2.0}, ["--bright-scale", "2.0"]),
    ({"colors": PALETTE}, ["--bright-scale", "2.0"] + PALETTE_OPTIONS),
    ({"density": 90}, ["--bright-scale", "2.0", "--density", "90"] + PALETTE_OPTIONS),
    ({"bright-scale": 0.5, "density": 40, "colors": DEFAULT_PALETTE}, []),
]

GEGL_SCRIPT = r'''
import hashlib, json, sys
import gi
gi.require_version("Gegl", "0.4")
from gi.repository import Gegl
Gegl.init(None)
cases = json.load(open(sys.argv[1]))
out = {"has": [Gegl.has_operation("quillmoor:" + p) for p in ("grass", "sprawl", "blob")]}
FMT = "R'G'B'A u8"

def colour(rgb):
    # A hex colour is read as the 8-bit R'G'B' the bytes are.
    return Gegl.Color.new("#%02x%02x%02x" % tuple(rgb))

for key, c in cases.items():
    Gegl.config().set_property("threads", c["threads"])
    g = Gegl.Node()
    load = g.create_child("gegl:load")
    load.set_property("path", c["src"])
    op = g.create_child("quillmoor:" + c["pattern"])
    op.set_property("seed", c["seed"])
    for name, value in c["props"].items():
        if name == "colors":
            for i, prop in enumerate(("bgcolor", "color1", "color2", "color3")):
                op.set_property(prop, colour(value[3 * i:3 * i + 3]))
        else:
            op.set_property(name, value)
    if c["region"]:
        for prop, v in zip(("region-x", "region-y", "region-width", "region-height"),
                           c["region"]):
            op.set_property(prop, v)
    load.link(op)
    box = op.get_bounding_box()
    whole = Gegl.Buffer.new(FMT, box.x, box.y, box.width, box.height)
    op.blit_buffer(whole, box, 0, Gegl.AbyssPolicy.NONE)
    # Small odd rectangles from the bottom right, on a fresh graph, so
    # that no cache from the first request serves them.
    g2 = Gegl.Node()
    load2 = g2.create_child("gegl:load")
    load2.set_property("path", c["src"])
    op2 = g2.create_child("quillmoor:" + c["pattern"])
    for pspec in Gegl.Operation.list_properties("quillmoor:" + c["pattern"]):
        op2.set_property(pspec.name, op.get_property(pspec.name))
    load2.link(op2)
    parts = Gegl.Buffer.new(FMT, box.x, box.y, box.width, box.height)
    for y in reversed(range(0, box.height, 23)):
        for x in reversed(range(0, box.width, 37)):
            r = Gegl.Rectangle.new(x, y, min(37, box.width - x), min(23, box.height - y))
            op2.blit_buffer(parts, r, 0, Gegl.AbyssPolicy.NONE)
    for name, buf in (("whole", whole), ("parts", parts)):
        with open(c["out"] + "." + name, "wb") as f:
            f.write(bytes(buf.get(box, 1.0, FMT, Gegl.AbyssPolicy.NONE)))
    out[key] = [box.width, box.height]
edits = json.load(open(sys.argv[3]))
g = Gegl.Node()
load = g.create_child("gegl:load")
load.set_property("path", edits["src"])
op = g.create_child("quillmoor:sprawl")
op.set_property("seed", edits["seed"])
load.link(op)
for n, props in enumerate(edits["steps"]):
    for name, value in props.items():
        if name == "colors":
            for i, prop in enumerate(("bgcolor", "color1", "color2", "color3")):
                op.set_property(prop, colour(value[3 * i:3 * i + 3]))
        else:
            op.set_property(name, value)
    box = op.get_bounding_box()
    buf = Gegl.Buffer.new(FMT, box.x, box.y, box.width, box.height)
    op.blit_buffer(buf, box, 0, Gegl.AbyssPolicy.NONE)
    with open(edits["out"] + "-%d" % n, "wb") as f:
        f.write(bytes(buf.get(box, 1.0, FMT, Gegl.AbyssPolicy.NONE)))

# Each operation's reference hash: its defaults over a 64 x 48 mid-grey input.
for p in ("grass", "sprawl", "blob"):
    g = Gegl.Node()
    col = g.create_child("gegl:color")
    col.set_property("value", Gegl.Color.new("#808080"))
    crop = g.create_child("gegl:crop")
    for k, v in (("x", 0), ("y", 0), ("width", 64), ("height", 48)):
        crop.set_property(k, v)
    op = g.create_child("quillmoor:" + p)
    col.link(crop)
    crop.link(op)
    r = Gegl.Rectangle.new(0, 0, 64, 48)
    b = Gegl.Buffer.new(FMT, 0, 0, 64, 48)
    op.blit_buffer(b, r, 0, Gegl.AbyssPolicy.NONE)
    out["hash-" + p] = [Gegl.Operation.get_key("quillmoor:" + p, "reference-hash"),
                        hashlib.md5(bytes(b.get(r, 1.0, FMT, Gegl.AbyssPolicy.NONE))).hexdigest()]
json.dump(out, open(sys.argv[2], "w"))
'''


def noise(width, height, channels, seed):
    rnd = random.Random(seed)
    data = bytearray(rnd.randrange(256) for _ in range(width * height * channels))
    if channels == 4:
        for i in range(3, len(data), 4):
            data[i] = rnd.choice((0, 255, rnd.randrange(256)))
    return q2.Pixels(width, height, channels, bytes(data))


def rgba(pix):
    """pix as 4 channels, alpha 255 where it had none."""
    if pix.channels == 4:
        return pix
    d = bytearray()
    for i in range(0, len(pix.data), 3):
        d += pix.data[i:i + 3] + b"\xff"
    return q2.Pixels(pix.width, pix.height, 4, bytes(d))


def install_module(gimp, profile):
    """The module where the per-user installer puts it, in profile."""
    home = gimp.profile(profile)
    dest = os.path.join(gimp.host_path(home), ".local", "share", "gegl-0.4", "plug-ins")
    os.makedirs(dest, exist_ok=True)
    shutil.copy(os.path.join(q.tree_build_dir(), "gegl", "plug-ins", MODULE), dest)
    return home


class Base(q.TestCase):

    def render(self, pattern, seed, src, options, box=None):
        """quillmoor-render's bytes for src."""
        if not q.Config.render:
            self.skipTest("no quillmoor-render given")
        path = os.path.join(self.gimp.work, "cli-src.png")
        out = os.path.join(self.gimp.work, "cli-out.png")
        with open(path, "wb") as f:
            f.write(q2.encode_png(src))
        args = [q.Config.render, pattern, "-q", "--seed", str(seed)] + options
        if box:
            args += ["--region", "%d,%d,%d,%d" % box]
        r = subprocess.run(args + [path, out], capture_output=True, text=True, timeout=120)
        self.assertEqual((r.returncode, r.stderr), (0, ""), args)
        with open(out, "rb") as f:
            return q2.decode_png(f.read())

    def assert_same(self, a, b, what):
        self.assertEqual((a.width, a.height, a.channels), (b.width, b.height, b.channels), what)
        diff = a.changed(b)
        self.assertEqual(len(diff), 0, "%s: %d pixels differ, e.g. %s"
                         % (what, len(diff), sorted(diff)[:5]))


class GeglAlone(Base):
    """The operations in a GEGL graph of the tree's own GEGL, no GIMP."""

    def test_operations_equal_the_command_line(self):
        home = install_module(self.gimp, "gegl")
        cases, refs = {}, {}
        for n, (pattern, w, h, ch, seed, props, box, threads, options) in enumerate(GEGL_CASES):
            key = "%s-%d" % (pattern, n)
            src = noise(w, h, ch, 100 + n)
            with open(os.path.join(self.gimp.work, key + ".png"), "wb") as f:
                f.write(q2.encode_png(src))
            refs[key] = rgba(src if options is None
                             else self.render(pattern, seed, src, options, box))
            cases[key] = {"pattern": pattern, "seed": seed, "props": props, "region": box,
                          "threads": threads, "src": "/scratch/%s.png" % key,
                          "out": "/scratch/%s.out" % key}
        with open(os.path.join(self.gimp.work, "gegl-check.py"), "w") as f:
            f.write(GEGL_SCRIPT)
        with open(os.path.join(self.gimp.work, "gegl-cases.json"), "w") as f:
            json.dump(cases, f)
        w, h, ch = EDIT_SRC
        edit_src = noise(w, h, ch, 77)
        with open(os.path.join(self.gimp.work, "edit.png"), "wb") as f:
            f.write(q2.encode_png(edit_src))
        with open(os.path.join(self.gimp.work, "gegl-edits.json"), "w") as f:
            json.dump({"src": "/scratch/edit.png", "seed": EDIT_SEED, "out": "/scratch/edit",
                       "steps": [props for props, _ in EDITS]}, f)
        r = q.tree(self.gimp.binds(), "python3", "/scratch/gegl-check.py",
                   "/scratch/gegl-cases.json", "/scratch/gegl-result.json",
                   "/scratch/gegl-edits.json",
                   env=[("HOME", home), ("XDG_DATA_HOME", home + "/.local/share")])
        self.assertEqual(r.returncode, 0, r.stderr[-3000:])
        with open(os.path.join(self.gimp.work, "gegl-result.json")) as f:
            out = json.load(f)
        self.assertEqual(out["has"], [True, True, True])
        for n, (_, options) in enumerate(EDITS):
            with self.subTest(edit=n):
                want = rgba(self.render("sprawl", EDIT_SEED, edit_src, options))
                with open(os.path.join(self.gimp.work, "edit-%d" % n), "rb") as f:
                    got = q2.Pixels(w, h, 4, f.read())
                self.assert_same(got, want, "edit %d" % n)
        for pattern in ("grass", "sprawl", "blob"):
            with self.subTest(reference_hash=pattern):
                canvas = os.path.join(self.gimp.work, "canvas.png")
                r = subprocess.run([q.Config.render, pattern, "-q", "--seed", "0",
                                    "--canvas", "64x48", canvas], capture_output=True,
                                   text=True, timeout=120)
                self.assertEqual(r.returncode, 0, r.stderr)
                with open(canvas, "rb") as f:
                    want = hashlib.md5(rgba(q2.decode_png(f.read())).data).hexdigest()
                self.assertEqual(out["hash-" + pattern], [want, want])
        for key, ref in refs.items():
            for part in ("whole", "parts"):
                with self.subTest(case=key, asked=part):
                    with open(os.path.join(self.gimp.work, key + ".out." + part), "rb") as f:
                        got = q2.Pixels(ref.width, ref.height, 4, f.read())
                    self.assert_same(got, ref, "%s (%s)" % (key, part))


# In GIMP 3: Sprawl with its own settings and palette over a selection.
PATTERN, PROC = "sprawl", "Quillmoor-Sprawl"
SETTINGS = {"density": 120, "size": 10, "bright_scale": 0.8, "bright_offset": 0.05}
OPTIONS = ["--density", "120", "--size", "10", "--bright-scale", "0.8",
           "--bright-offset", "0.05"] + PALETTE_OPTIONS
SEED, EDITED_SEED = 4242, 777
BOX = (13, 7, 61, 44)
W, H = 90, 64

GIMP_SCRIPT = r'''
from gi.repository import Gio
def layer_rgba(layer):
    buf = layer.get_buffer()
    rect = Gegl.Rectangle.new(0, 0, layer.get_width(), layer.get_height())
    return bytes(buf.get(rect, 1.0, "R'G'B'A u8", Gegl.AbyssPolicy.CLAMP))

def shown(img):
    """What the image shows: its projection, as a layer."""
    v = Gimp.Layer.new_from_visible(img, img, "shown")
    return layer_rgba(v)

def filters(d):
    return [(f.get_operation_name(), f.get_visible()) for f in d.get_filters()]

args = dict(%(args)s)
r = {"has": Gegl.init(None) or Gegl.has_operation("quillmoor:%(pattern)s")}
for ch in (3, 4):
    src = load_bytes("/scratch/src-%%d" %% ch)
    img, layer = new_image(%(w)d, %(h)d, ch, src)
    img.select_rectangle(Gimp.ChannelOps.REPLACE, *%(box)r)
    r["call-%%d" %% ch] = call("%(proc)s", img, [layer], non_destructive=True, seed=%(seed)d, **args)
    r["own-kept-%%d" %% ch] = pixels(layer) == src
    r["filters-%%d" %% ch] = filters(layer)
    save_bytes("/scratch/shown-%%d" %% ch, shown(img))
    # The destructive call on a copy of the same pixels.
    img2, layer2 = new_image(%(w)d, %(h)d, ch, src)
    img2.select_rectangle(Gimp.ChannelOps.REPLACE, *%(box)r)
    r["destructive-%%d" %% ch] = call("%(proc)s", img2, [layer2], seed=%(seed)d, **args)
    save_bytes("/scratch/destructive-%%d" %% ch, layer_rgba(layer2))
    # The XCF keeps the filter, its settings and its region.
    xcf = Gio.File.new_for_path("/scratch/kept-%%d.xcf" %% ch)
    r["saved-%%d" %% ch] = Gimp.file_save(Gimp.RunMode.NONINTERACTIVE, img, xcf, None)
    back = Gimp.file_load(Gimp.RunMode.NONINTERACTIVE, xcf)
    blayer = back.get_layers()[0]
    r["loaded-filters-%%d" %% ch] = filters(blayer)
    save_bytes("/scratch/loaded-%%d" %% ch, shown(back))
    blayer.merge_filters()
    r["loaded-merged-filters-%%d" %% ch] = filters(blayer)
    save_bytes("/scratch/loaded-merged-%%d" %% ch, layer_rgba(blayer))
    # Edited with the selection gone: the same region, a new seed.
    Gimp.Selection.none(img)
    f = layer.get_filters()[0]
    f.get_config().set_property("seed", %(edited)d)
    f.update()
    save_bytes("/scratch/edited-%%d" %% ch, shown(img))
    layer.merge_filters()
    r["merged-filters-%%d" %% ch] = filters(layer)
    save_bytes("/scratch/merged-%%d" %% ch, layer_rgba(layer))
    img.delete(); img2.delete(); back.delete()

# A layer group takes the filter; the destructive call refuses it.
src = load_bytes("/scratch/src-4")
img, layer = new_image(%(w)d, %(h)d, 4, src)
group = Gimp.GroupLayer.new(img, "group")
img.insert_layer(group, None, 0)
img.reorder_item(layer, group, 0)
img.select_rectangle(Gimp.ChannelOps.REPLACE, *%(box)r)
r["group-destructive"] = call("%(proc)s", img, [group], seed=%(seed)d, **args)
r["group-call"] = call("%(proc)s", img, [group], non_destructive=True, seed=%(seed)d, **args)
r["group-filters"] = filters(group)
save_bytes("/scratch/group-shown", shown(img))
done(r)
'''


class NonDestructive(Base):
    """The GIMP 3 procedures' non-destructive call."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.src = {ch: noise(W, H, ch, 40 + ch) for ch in (3, 4)}
        for ch, pix in cls.src.items():
            with open(os.path.join(cls.gimp.work, "src-%d" % ch), "wb") as f:
                f.write(pix.data)
        install_module(cls.gimp, "profile")
        args = dict(SETTINGS)
        args.update(zip(CHANNELS, PALETTE))
        code = GIMP_SCRIPT % {"args": repr(args), "pattern": PATTERN, "proc": PROC,
                              "w": W, "h": H, "box": BOX, "seed": SEED,
                              "edited": EDITED_SEED}
        cls.out, cls.batch_run = cls.gimp.batch(code, timeout=600)

    def setUp(self):
        self.assertIsNotNone(self.out, self.batch_run.stderr[-3000:])

    def got(self, name):
        with open(os.path.join(self.gimp.work, name), "rb") as f:
            return q2.Pixels(W, H, 4, f.read())

    def expected(self, ch, seed=SEED):
        return rgba(self.render(PATTERN, seed, self.src[ch], OPTIONS, BOX))

    def test_the_call_puts_one_filter_and_leaves_the_pixels(self):
        self.assertTrue(self.out["has"])
        for ch in (3, 4):
            with self.subTest(channels=ch):
                self.assertEqual(self.out["call-%d" % ch][0], "success", self.out["call-%d" % ch])
                self.assertTrue(self.out["own-kept-%d" % ch])
                self.assertEqual(self.out["filters-%d" % ch], [["quillmoor:sprawl", True]])

    def test_shown_and_merged_equal_the_destructive_call(self):
        for ch in (3, 4):
            with self.subTest(channels=ch):
                self.assertEqual(self.out["destructive-%d" % ch][0], "success")
                want = self.expected(ch)
                self.assert_same(self.got("destructive-%d" % ch), want, "destructive")
                if ch == 3:
                    # The projection of an RGBA layer differs where alpha is 0.
                    self.assert_same(self.got("shown-%d" % ch), want, "shown")

    def test_an_edit_without_selection_repaints_the_region(self):
        for ch in (3, 4):
            with self.subTest(channels=ch):
                want = self.expected(ch, EDITED_SEED)
                if ch == 3:
                    self.assert_same(self.got("edited-%d" % ch), want, "edited, shown")
                self.assertEqual(self.out["merged-filters-%d" % ch], [])
                self.assert_same(self.got("merged-%d" % ch), want, "edited, merged")

    def test_the_xcf_keeps_the_filter(self):
        for ch in (3, 4):
            with self.subTest(channels=ch):
                self.assertTrue(self.out["saved-%d" % ch])
                self.assertEqual(self.out["loaded-filters-%d" % ch],
                                 [["quillmoor:sprawl", True]])
                want = self.expected(ch)
                if ch == 3:
                    self.assert_same(self.got("loaded-%d" % ch), want, "loaded, shown")
                self.assert_same(self.got("loaded-merged-%d" % ch), want, "loaded, merged")

    def test_an_xcf_opened_without_the_module_keeps_the_layer(self):
        # What the README promises where Quillmoor is not installed.
        out = self.batch_ok(r'''
from gi.repository import Gio
back = Gimp.file_load(Gimp.RunMode.NONINTERACTIVE, Gio.File.new_for_path("/scratch/kept-3.xcf"))
layer = back.get_layers()[0]
done({"filters": len(layer.get_filters()),
      "pixels": pixels(layer) == load_bytes("/scratch/src-3")})
''', profile="without-module")
        self.assertEqual(out, {"filters": 0, "pixels": True})

    def test_a_layer_group_takes_the_filter(self):
        self.assertEqual(self.out["group-destructive"][0], "execution-error")
        self.assertEqual(self.out["group-call"][0], "success", self.out["group-call"])
        self.assertEqual(self.out["group-filters"], [["quillmoor:sprawl", True]])
        # The group shows its one layer, the pattern laid over the region:
        # pixels of alpha 0 show as nothing, so only the others are compared.
        got, want = self.got("group-shown"), self.expected(4)
        diff = [p for p in got.changed(want) if want.pixel(*p)[3] != 0]
        self.assertEqual(diff, [], "group, shown: e.g. %s" % diff[:5])


DIALOG_RUNS = r'''
src = bytes((i * 37 + i // 180) & 255 for i in range(60 * 40 * 3))
img, layer = new_image(60, 40, 3, src)
img.select_rectangle(Gimp.ChannelOps.REPLACE, 5, 6, 40, 25)
Gimp.Display.new(img)
r = []
# Each dialog, then Repeat (last values), which does what the dialog did.
for mode in ("INTERACTIVE", "WITH_LAST_VALS") * 2 + ("INTERACTIVE",):
    before = pixels(layer)
    status = call("Quillmoor-Blob", img, [layer], run_mode=getattr(Gimp.RunMode, mode))
    r.append({"status": status[0], "filters": len(layer.get_filters()),
              "painted": pixels(layer) != before})
done(r)
'''
BLOB = "^Quillmoor: Blob Camouflage Filter"


class Dialog(Base):
    """Keep editable in the dialog: off at first, remembered once ticked,
    and followed by Repeat."""

    def test_keep_editable_starts_off_and_is_remembered(self):
        install_module(self.gimp, "profile")
        steps = [["wait", BLOB], ["sleep", 0.5], ["key", "Return"], ["gone", BLOB],
                 # Ticked through its mnemonic.
                 ["wait", BLOB], ["sleep", 0.5], ["key", "alt+k"], ["sleep", 0.3],
                 ["key", "Return"], ["gone", BLOB],
                 ["wait", BLOB], ["sleep", 0.5], ["key", "Return"], ["gone", BLOB]]
        out, report, log = self.gimp.ui(DIALOG_RUNS, steps)
        self.assertIsNotNone(out, "%s\n%s" % (report, log[-3000:]))
        self.assertEqual(out, [
            {"status": "success", "filters": 0, "painted": True},
            {"status": "success", "filters": 0, "painted": True},
            {"status": "success", "filters": 1, "painted": False},
            {"status": "success", "filters": 2, "painted": False},
            {"status": "success", "filters": 3, "painted": False},
        ])


if __name__ == "__main__":
    q.main()
