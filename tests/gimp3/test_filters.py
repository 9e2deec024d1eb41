#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The GIMP 3 plug-ins in a real headless GIMP 3 (3.0 or 3.2): registration,
renders, refused drawables, the seed, last values and the shared palette."""

import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qmgimp3 as q  # noqa: E402

FILTERS = {
    # GIMP 2.10's order.
    "Quillmoor-Grass": ["length", "width", "density", "bright-scale", "bright-offset"],
    "Quillmoor-Sprawl": ["density", "size", "bright-scale", "bright-offset"],
    "Quillmoor-Blob": ["density", "size", "bright-scale", "bright-offset"],
}
CHANNELS = ["%s-%s" % (c, k) for c in ("bg", "color1", "color2", "color3")
            for k in ("red", "green", "blue")]
DEFAULT_PALETTE = [102, 51, 0, 153, 153, 102, 51, 102, 0, 0, 0, 0]
CUSTOM_PALETTE = [30, 60, 20, 200, 180, 90, 10, 120, 40, 90, 20, 10]

# Noise made inside GIMP, the same for the same arguments.
NOISE = '''
import random
def noise(w, h, ch, seed):
    rnd = random.Random(seed)
    return bytes(rnd.randrange(256) for _ in range(w * h * ch))
'''


def palette_args(palette):
    return ", ".join("%s=%d" % (n.replace("-", "_"), v) for n, v in zip(CHANNELS, palette))


class Registration(q.TestCase):

    def test_procedures_and_arguments(self):
        out = self.batch_ok('''
r = {}
for name in %s:
    p = Gimp.get_pdb().lookup_procedure(name)
    if p is None:
        r[name] = None
        continue
    r[name] = {"args": [a.get_name() for a in p.get_arguments()],
               "defaults": {a.get_name(): a.get_default_value() for a in p.get_arguments()
                            if a.value_type.name in ("gint", "gdouble")},
               "menu": p.get_menu_paths(), "label": p.get_menu_label(),
               "types": p.get_image_types(), "blurb": p.get_blurb(),
               "help_id": p.get_help_id(),
               "no_image": bool(p.get_sensitivity_mask()
                                & Gimp.ProcedureSensitivityMask.NO_IMAGE)}
done(r)
''' % json.dumps(list(FILTERS) + ["Quillmoor-Colors"]))
        defaults = {"Quillmoor-Grass": [30, 3, 20, 1.0, 0.0],
                    "Quillmoor-Sprawl": [40, 50, 0.5, 0.0],
                    "Quillmoor-Blob": [40, 40, 0.5, 0.1]}
        for name, own in FILTERS.items():
            with self.subTest(name=name):
                p = out[name]
                self.assertIsNotNone(p)
                self.assertEqual(p["args"], ["run-mode", "image", "drawables"] + own
                                 + CHANNELS + ["seed", "tileable", "pixel", "non-destructive"])
                got = [p["defaults"][a] for a in own]
                for a, b in zip(got, defaults[name]):
                    self.assertAlmostEqual(a, b, places=6)
                self.assertEqual([p["defaults"][c] for c in CHANNELS], DEFAULT_PALETTE)
                self.assertEqual(p["defaults"]["seed"], -1)
                self.assertEqual(p["menu"], ["<Image>/Filters/Quillmoor"])
                self.assertEqual(p["label"], name.split("-")[1])
                self.assertEqual(p["types"], "RGB*")
                self.assertTrue(p["blurb"])
        colors = out["Quillmoor-Colors"]
        self.assertEqual(colors["args"], ["run-mode", "image", "drawables"] + CHANNELS)
        self.assertEqual(colors["label"], "Assign Colors")
        # It only sets the palette: offered for any image, grey ones too,
        # and without one.
        self.assertEqual(colors["types"], "*")
        self.assertTrue(colors["no_image"])

    def test_labels_are_translated(self):
        out = self.batch_ok('''
p = Gimp.get_pdb().lookup_procedure("Quillmoor-Grass")
img = Gimp.Image.new(20, 20, Gimp.ImageBaseType.RGB)
g = Gimp.GroupLayer.new(img, "g"); img.insert_layer(g, None, 0)
done({"label": p.get_menu_label(), "nick": p.find_argument("density").get_nick(),
      "group": call("Quillmoor-Grass", img, [g])[1]})
''', profile="german", lang="de_DE.UTF-8")
        # The German catalogue's words, not the English ones.
        self.assertEqual(out["label"], "Gras")
        self.assertEqual(out["nick"], "Dichte:")
        self.assertEqual(out["group"], "Quillmoor-Filter können nicht auf eine Ebenengruppe "
                                       "malen; wählen Sie eine ihrer Ebenen.")


class ScriptFu(q.TestCase):

    def test_named_arguments_and_defaults(self):
        # Script-Fu 3 names its arguments; those left out take their defaults.
        self.gimp.profile("profile")
        with open(os.path.join(self.gimp.work, "t.scm"), "w") as f:
            f.write('''(let* ((img (car (gimp-image-new 40 30 RGB)))
       (ly (car (gimp-layer-new img "l" 40 30 RGB-IMAGE 100 LAYER-MODE-NORMAL))))
  (gimp-image-insert-layer img ly 0 0)
  (gimp-drawable-fill ly FILL-WHITE)
  (Quillmoor-Blob #:run-mode RUN-NONINTERACTIVE #:image img #:drawables (vector ly)
                  #:size 6 #:seed 7)
  (gimp-message (string-append "pixel " (number->string
                  (car (car (gimp-drawable-get-pixel ly 5 5)))))))
''')
        r = q.tree(self.gimp.binds(), q.console(), "-i", "-n", "--quit",
                   "--batch-interpreter=plug-in-script-fu-eval", "-b", '(load "/scratch/t.scm")',
                   env=[("HOME", "/scratch/profile"), ("XDG_CONFIG_HOME", "/scratch/profile/.config")])
        self.assertEqual(r.returncode, 0, r.stderr[-3000:])
        pixel = re.search(r"pixel (\d+)", r.stdout + r.stderr)
        self.assertIsNotNone(pixel, r.stderr[-3000:])
        self.assertNotEqual(pixel.group(1), "255", "nothing was painted")


class Renders(q.TestCase):

    def test_selection_alpha_and_seed(self):
        out = self.batch_ok(NOISE + '''
r = {}
for name in %s:
    for ch in (3, 4):
        src = noise(64, 48, ch, 5)
        results = []
        for seed in (7, 7, 8):
            img, layer = new_image(64, 48, ch, src)
            img.select_rectangle(Gimp.ChannelOps.REPLACE, 10, 8, 30, 20)
            status = call(name, img, [layer], seed=seed)
            results.append((status, pixels(layer)))
            img.delete()
        (s1, a), (s2, b), (s3, c) = results
        inside = outside = alpha = 0
        for i in range(64 * 48):
            x, y = i %% 64, i // 64
            same = a[i*ch:i*ch+3] == src[i*ch:i*ch+3]
            if 10 <= x < 40 and 8 <= y < 28:
                inside += not same
            else:
                outside += not same
            if ch == 4:
                alpha += a[i*ch+3] != src[i*ch+3]
        r["%%s/%%d" %% (name, ch)] = {"status": [s1, s2, s3], "repeat": a == b,
            "other_seed": a != c, "inside": inside, "outside": outside, "alpha": alpha}
done(r)
''' % json.dumps(list(FILTERS)))
        for key, v in out.items():
            with self.subTest(case=key):
                self.assertEqual(v["status"], [["success", None]] * 3)
                self.assertTrue(v["repeat"], "a fixed seed repeats its pattern")
                self.assertTrue(v["other_seed"], "another seed paints another pattern")
                self.assertGreater(v["inside"], 500)
                self.assertEqual(v["outside"], 0, "pixels outside the selection changed")
                self.assertEqual(v["alpha"], 0, "alpha changed")

    def test_default_seed_paints_a_new_pattern_per_run(self):
        # The clock seeds it in whole seconds, as GIMP 2.10's filters do.
        out = self.batch_ok(NOISE + '''
import time
src = noise(80, 60, 3, 1)
got = []
for k in range(2):
    img, layer = new_image(80, 60, 3, src)
    call("Quillmoor-Sprawl", img, [layer])
    got.append(pixels(layer))
    img.delete()
    time.sleep(1.1)
done({"differ": got[0] != got[1]})
''')
        self.assertTrue(out["differ"])


# Each refused drawable: how it is made (code leaving img and the
# drawables in `ds`), and the message.
REFUSED = [
    ("grey layer", '''img, l = new_image(20, 20, 1, noise(20, 20, 1, 2)); ds = [l]''',
     "Quillmoor filters paint on RGB and RGBA layers only."),
    ("indexed image", '''img, l = new_image(20, 20, 3, noise(20, 20, 3, 2))
img.convert_indexed(Gimp.ConvertDitherType.NONE, Gimp.ConvertPaletteType.GENERATE, 16, False, False, "")
ds = [img.get_layers()[0]]''', "Quillmoor filters paint on RGB and RGBA layers only."),
    ("layer mask", '''img, l = new_image(20, 20, 3, noise(20, 20, 3, 2))
m = l.create_mask(Gimp.AddMaskType.WHITE); l.add_mask(m); ds = [m]''',
     "Quillmoor filters paint on RGB and RGBA layers only."),
    ("channel", '''img, l = new_image(20, 20, 3, noise(20, 20, 3, 2))
c = Gimp.Channel.new(img, "c", 20, 20, 50.0, Gegl.Color.new("red")); img.insert_channel(c, None, 0); ds = [c]''',
     "Quillmoor filters paint on RGB and RGBA layers only."),
    ("layer group", '''img, l = new_image(20, 20, 3, noise(20, 20, 3, 2))
g = Gimp.GroupLayer.new(img, "g"); img.insert_layer(g, None, 0); img.reorder_item(l, g, 0); ds = [g]''',
     "Quillmoor filters cannot paint on a layer group; choose one of its layers."),
    ("locked pixels", '''img, l = new_image(20, 20, 3, noise(20, 20, 3, 2)); l.set_lock_content(True); ds = [l]''',
     "Quillmoor filters cannot paint on locked pixels: unlock the layer, or the group it is in."),
    ("layer in a locked group", '''img, l = new_image(20, 20, 3, noise(20, 20, 3, 2))
g = Gimp.GroupLayer.new(img, "g"); img.insert_layer(g, None, 0); img.reorder_item(l, g, 0)
g.set_lock_content(True); ds = [l]''',
     "Quillmoor filters cannot paint on locked pixels: unlock the layer, or the group it is in."),
    ("selection off the layer", '''img, l = new_image(40, 40, 3, noise(40, 40, 3, 2))
l.resize(10, 10, 0, 0); img.select_rectangle(Gimp.ChannelOps.REPLACE, 20, 20, 10, 10); ds = [l]''',
     "The selection does not touch the layer."),
    ("two layers", '''img, l = new_image(20, 20, 3, noise(20, 20, 3, 2))
l2 = Gimp.Layer.new(img, "b", 20, 20, Gimp.ImageType.RGB_IMAGE, 100, Gimp.LayerMode.NORMAL)
img.insert_layer(l2, None, 0); ds = [l, l2]''', "Quillmoor filters paint on one layer at a time."),
]


class Refused(q.TestCase):

    def test_refused_drawables(self):
        code = NOISE + "r = {}\n"
        for name, make, _ in REFUSED:
            code += '''
try:
%s
    before = [pixels(d) for d in ds]
    r[%r] = {}
    for proc in %s:
        r[%r][proc] = list(call(proc, img, ds, seed=1))
    r[%r]["unchanged"] = [pixels(d) for d in ds] == before
    img.delete()
except Exception as e:
    r[%r] = {"setup": repr(e)}
''' % ("\n".join("    " + line for line in make.splitlines()), name,
       json.dumps(list(FILTERS)), name, name, name)
        out = self.batch_ok(code + "done(r)\n")
        for name, _, message in REFUSED:
            with self.subTest(case=name):
                got = out[name]
                self.assertNotIn("setup", got, got.get("setup"))
                for proc in FILTERS:
                    self.assertEqual(got[proc], ["execution-error", message], proc)
                self.assertTrue(got["unchanged"])


def progress_interval(number):
    """How often the core reports: before every item whose index is a
    multiple of this."""
    return number // 20 if number > 80 else 2


class Progress(q.TestCase):
    """GIMP 3.0 gives a script no way to watch a plug-in's progress (its
    gimp_progress_install_vtable fails, and libgimp drops the values that
    come within 50 ms of the last), so the plug-ins log each value they
    hand to GIMP when debugging."""

    def test_progress_rises_in_the_recipes_steps(self):
        # A selection of three tile bands (rows 10 to 159 of tiles 64 high).
        width, height = 100, 150
        out, r = self.gimp.batch(NOISE + '''
r = []
for name in %s:
    for ch in (3, 4):
        img, layer = new_image(120, 170, ch, noise(120, 170, ch, 2))
        img.select_rectangle(Gimp.ChannelOps.REPLACE, 5, 10, %d, %d)
        r.append([name, ch, call(name, img, [layer], seed=11)])
        img.delete()
done(r)
''' % (json.dumps(list(FILTERS)), width, height),
            env=[("G_MESSAGES_DEBUG", "Quillmoor")])
        self.assertIsNotNone(out, r.stderr[-3000:])
        runs = {}
        for pid, value in re.findall(r"\(quillmoor-\w+:(\d+)\): Quillmoor-DEBUG: "
                                     r"[0-9:.]+: progress (\S+)", r.stdout):
            runs.setdefault(pid, []).append(float(value))
        self.assertEqual(len(runs), len(out), r.stdout[-3000:])
        total = width * height
        shading = [0.66 + f * (0.33 / total) for f in range(0, total, progress_interval(total))]
        for (name, ch, status), seq in zip(out, runs.values()):
            with self.subTest(filter=name, channels=ch):
                self.assertEqual(status, ["success", None])
                # The start, the pattern's shapes, 0.33 after it and 0.66
                # after the statistics, the shading of the rows in order
                # however they are banded, and the end.
                self.assertEqual(seq[0], 0.0)
                cut = seq.index(0.33)
                painting = seq[1:cut]
                self.assertGreaterEqual(len(painting), 2, seq)
                step = painting[1]
                for k, v in enumerate(painting):
                    self.assertAlmostEqual(v, k * step, places=12, msg=seq)
                self.assertLess(painting[-1], 0.33)
                self.assertEqual(seq[cut:], [0.33, 0.66] + shading + [1.0])
                self.assertEqual(seq, sorted(seq), "the progress went back")


class LastValuesAndPalette(q.TestCase):
    """Last values come only from an accepted dialog (tested with the
    dialogs); scripts store nothing, and the shared palette lasts."""

    RUN = NOISE + '''
def render(mode, **args):
    img, layer = new_image(48, 40, 3, noise(48, 40, 3, 9))
    status = call("Quillmoor-Grass", img, [layer], run_mode=mode, **args)
    out = pixels(layer)
    img.delete()
    return status, out
'''

    def test_scripts_store_nothing_and_paint_their_own_colours(self):
        out = self.batch_ok(self.RUN + '''
NI, LAST = Gimp.RunMode.NONINTERACTIVE, Gimp.RunMode.WITH_LAST_VALS
r = {}
_, defaults = render(NI, seed=3)
_, own = render(NI, seed=3, density=60, %s)
s, last = render(LAST, seed=3)
r["last_status"] = s
r["last_is_defaults"] = last == defaults
r["own_differs"] = own != defaults
r["no_last_file"] = not os.path.exists(os.path.join(Gimp.directory(), "plug-in-settings",
    "GimpProcedureConfigRun-Quillmoor-Grass.last"))
done(r)
''' % palette_args(CUSTOM_PALETTE))
        self.assertEqual(out["last_status"], ["success", None])
        self.assertTrue(out["last_is_defaults"])
        self.assertTrue(out["own_differs"])
        self.assertTrue(out["no_last_file"])

    def test_assign_colors_sets_the_palette_for_last_values_across_restarts(self):
        first = self.batch_ok(self.RUN + '''
NI, LAST = Gimp.RunMode.NONINTERACTIVE, Gimp.RunMode.WITH_LAST_VALS
r = {}
_, custom = render(NI, seed=4, %s)
_, defaults = render(NI, seed=4)
img, layer = new_image(8, 8, 3, noise(8, 8, 3, 1))
r["colors"] = list(call("Quillmoor-Colors", img, [layer], %s))
r["colors_left_pixels"] = pixels(layer) == noise(8, 8, 3, 1)
p = Gimp.get_parasite("quillmoor-colors")
r["parasite"] = None if p is None else [p.get_flags(), len(p.get_data())]
_, last = render(LAST, seed=4)
_, script = render(NI, seed=4)
r["last_uses_palette"] = last == custom
r["script_keeps_defaults"] = script == defaults
save_bytes("/scratch/custom.raw", custom)
done(r)
''' % (palette_args(CUSTOM_PALETTE), palette_args(CUSTOM_PALETTE)), profile="palette")
        self.assertEqual(first["colors"], ["success", None])
        self.assertTrue(first["colors_left_pixels"])
        self.assertEqual(first["parasite"], [1, 17])   # persistent, version 1 of the store
        self.assertTrue(first["last_uses_palette"])
        self.assertTrue(first["script_keeps_defaults"])
        again = self.batch_ok(self.RUN + '''
_, last = render(Gimp.RunMode.WITH_LAST_VALS, seed=4)
done({"same": last == load_bytes("/scratch/custom.raw")})
''', profile="palette")
        self.assertTrue(again["same"], "the palette did not last across a restart")

    def test_a_palette_stored_by_an_earlier_build_is_read(self):
        # Earlier builds stored the GIMP 2.10 palette record, a flag and
        # twelve gint32 in the host's order; Repeat paints with it, and one
        # without its flag or with a channel out of range is no palette.
        out = self.batch_ok(self.RUN + '''
import struct
NI, LAST = Gimp.RunMode.NONINTERACTIVE, Gimp.RunMode.WITH_LAST_VALS
def store(flag, palette):
    # A parasite's bytes go in as gchar, signed.
    data = list(struct.unpack("52b", struct.pack("=13i", flag, *palette)))
    Gimp.attach_parasite(Gimp.Parasite.new("quillmoor-colors", 1, data))
r = {}
_, custom = render(NI, seed=5, %s)
_, defaults = render(NI, seed=5)
store(1, %r)
r["old"] = render(LAST, seed=5)[1] == custom
store(0, %r)
r["unflagged"] = render(LAST, seed=5)[1] == defaults
store(1, %r)
r["out_of_range"] = render(LAST, seed=5)[1] == defaults
done(r)
''' % (palette_args(CUSTOM_PALETTE), CUSTOM_PALETTE, CUSTOM_PALETTE,
       CUSTOM_PALETTE[:5] + [256] + CUSTOM_PALETTE[6:]), profile="old-palette")
        self.assertEqual(out, {"old": True, "unflagged": True, "out_of_range": True})

    def test_last_values_of_an_earlier_build_are_read(self):
        # Earlier builds kept the palette twice, the twelve channels and a
        # colour property per group; their last values hold all of them.
        # Repeat reads such a file: the colours it no longer knows are
        # passed over, every other value is taken.
        out = self.batch_ok(self.RUN + '''
NI, LAST = Gimp.RunMode.NONINTERACTIVE, Gimp.RunMode.WITH_LAST_VALS
# GIMP writes a GeglColor as its encoding, its length and its bytes.
colour = ('(color "R{0}G{0}B{0}A float" 16 "{1}000{1}000{1}200>{1}000{1}000{1}000?{1}000{1}000@?{1}000{1}000{1}200?")'.format(chr(39), chr(92)))
text = "".join("(%s %s)\\n" % (name, colour) for name in ("bgcolor", "color1", "color2", "color3"))
text += "(density 60)\\n(bg-red 200)\\n"
folder = os.path.join(Gimp.directory(), "plug-in-settings")
os.makedirs(folder, exist_ok=True)
with open(os.path.join(folder, "GimpProcedureConfigRun-Quillmoor-Grass.last"), "w") as f:
    f.write("# settings\\n" + text + "# end of settings\\n")
r = {}
s, last = render(LAST, seed=6)
r["status"] = s
r["same"] = last == render(NI, seed=6, density=60, bg_red=200)[1]
r["not_defaults"] = last != render(NI, seed=6)[1]
done(r)
''', profile="old-last")
        self.assertEqual(out, {"status": ["success", None],
                               "same": True, "not_defaults": True})


if __name__ == "__main__":
    q.main()
