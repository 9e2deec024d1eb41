#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The GIMP 3 dialogs in GIMP 3's user interface under Xvfb: OK paints what
the preview showed and keeps its values across a restart, Escape leaves
everything as it was, a shading change keeps the pattern, a new seed paints
a new one, a slow pattern is painted behind a dialog that answers, the
palette row names a named palette, and Assign Colors feeds the filters.
The steps find the widgets where the dialogs log them when debugging."""

import hashlib
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qmgimp3 as q  # noqa: E402

W, H = 300, 200
# The image of every dialog run: noise, shown in a display; the filter runs
# interactively and its pixels go to /scratch/<name>.raw.
OPEN = '''
import random
rnd = random.Random(3)
src = bytes(rnd.randrange(256) for _ in range(%d * %d * 3))
img, layer = new_image(%d, %d, 3, src)
Gimp.Display.new(img)
status = call(%%r, img, [layer], run_mode=Gimp.RunMode.INTERACTIVE)
save_bytes("/scratch/%%s.raw", pixels(layer))
p = Gimp.get_parasite("quillmoor-colors")
done({"status": list(status), "unchanged": pixels(layer) == src,
      "palette": None if p is None else [b & 0xFF for b in p.get_data()]})
''' % (W, H, W, H)
DEBUG = {"G_MESSAGES_DEBUG": "Quillmoor"}
GRASS = "^Quillmoor: Grass Camouflage Filter"
COLORS = "^Quillmoor: Assign Color Values"
# Assign Colors run on a layer of four colours: 40 pixels of the first,
# 20 of each other, the lightest of those first.
FOUR_COLORS = [(180, 30, 30), (240, 240, 200), (90, 140, 60), (20, 20, 60)]
OPEN_COLORS = '''
rows = [%r] * 4 + [%r] * 2 + [%r] * 2 + [%r] * 2
img, layer = new_image(10, 10, 3, bytes(v for rgb in rows for _ in range(10) for v in rgb))
Gimp.Display.new(img)
status = call("Quillmoor-Colors", img, [layer], run_mode=Gimp.RunMode.INTERACTIVE)
p = Gimp.get_parasite("quillmoor-colors")
done({"status": list(status), "palette": None if p is None else [b & 0xFF for b in p.get_data()]})
''' % tuple(FOUR_COLORS)
DESERT_PALETTE = [200, 175, 130, 225, 205, 160, 160, 120, 80, 100, 75, 50]


DEFAULT_PALETTE = [102, 51, 0, 153, 153, 102, 51, 102, 0, 0, 0, 0]

# A pattern that takes seconds to paint: Sprawl at Size 5 and Density 1000
# on 1600 x 1200.  The dialog opens on the defaults, quick to paint, and the
# steps make it slow.
SPRAWL = "^Quillmoor: Sprawl Camouflage Filter"
BIG_W, BIG_H = 1600, 1200
OPEN_BIG = '''
src = bytes((i * 37 + i // 2400) & 255 for i in range(%d * %d * 3))
img, layer = new_image(%d, %d, 3, src)
Gimp.Display.new(img)
status = call("Quillmoor-Sprawl", img, [layer], run_mode=Gimp.RunMode.INTERACTIVE)
save_bytes("/scratch/%%s.raw", pixels(layer))
done({"status": list(status), "unchanged": pixels(layer) == src})
''' % (BIG_W, BIG_H, BIG_W, BIG_H)
SLOW_SHAPES = "density 1000, size 5,"
# Small sprawls lie so deep that a fast machine paints even these in a
# fraction of a second: every paint behind the dialog is held two seconds
# more (or until it is stopped).
HOLD = {"QUILLMOOR_PAINT_HOLD_MS": "2000"}
SLOW = [["wait", SPRAWL],
        ["click-on", "density"], ["key", "ctrl+a"], ["type", "1000"], ["key", "Tab"],
        ["log", "pattern painted .*density 1000, size 50,"],
        ["click-on", "size"], ["key", "ctrl+a"], ["type", "5"], ["key", "Tab"],
        ["log", "painting in the background .*" + SLOW_SHAPES]]


def palette_record(data):
    """The stored shared palette as a flag and the twelve channels: the
    versioned layout (its magic, its version, a byte a channel) or the
    52-byte record of earlier builds, thirteen integers."""
    if data is None:
        return None
    data = bytes(data)
    if data[:4] == b"QMPL":
        return [1] + list(data[5:17])
    return [int.from_bytes(data[i:i + 4], "little", signed=True) for i in range(0, 52, 4)]


def previews(log):
    return re.findall(r"Quillmoor-DEBUG: [0-9:.]+: preview (\d+),(\d+) (\d+)x(\d+) (\w+)", log)


def area_md5(raw, x, y, w, h, width=W):
    rows = b"".join(raw[((y + j) * width + x) * 3:((y + j) * width + x + w) * 3]
                    for j in range(h))
    return hashlib.md5(rows).hexdigest()


def events(log):
    """The dialog's debug messages, in order."""
    return re.findall(r"Quillmoor-DEBUG: [0-9:.]+: (.*)", log)


def palette_names(log):
    return re.findall(r'Quillmoor-DEBUG: [0-9:.]+: palette name "(.*)"', log)


class Dialogs(q.TestCase):

    def run_dialog(self, name, steps, proc="Quillmoor-Grass", profile="profile",
                   code=None, env=None):
        code = (code or OPEN % (proc, "%s")) % name
        out, report, log = self.gimp.ui(code, steps, env=dict(DEBUG, **(env or {})),
                                        profile=profile)
        self.assertIsNotNone(report, log[-3000:])
        done = sum(report["steps"], [])
        self.assertNotIn("not found", done, log[-3000:])
        self.assertNotIn("still shown", done, log[-3000:])
        self.assertIsNotNone(out, log[-3000:])
        raw = None
        if os.path.exists(os.path.join(self.gimp.work, name + ".raw")):
            with open(os.path.join(self.gimp.work, name + ".raw"), "rb") as f:
                raw = f.read()
        return out, raw, log

    def assert_preview_is_result(self, log, raw, width=W):
        shown = previews(log)
        self.assertTrue(shown, "no preview was drawn")
        x, y, w, h, md5 = shown[-1]
        self.assertEqual(area_md5(raw, int(x), int(y), int(w), int(h), width), md5,
                         "the preview differs from what OK painted")

    def test_a_slow_pattern_is_painted_behind_a_dialog_that_answers(self):
        # A new seed while Size 5 is painted: the dialog shows the last
        # pattern meanwhile, stops the paint and paints the new seed's, and
        # that is what OK paints.
        out, raw, log = self.run_dialog("slow", SLOW + [
            ["key", "alt+n"], ["shot", "sprawl-painting"],
            ["log", "pattern painted .*" + SLOW_SHAPES], ["sleep", 0.5], ["key", "Return"]],
            profile="slow", code=OPEN_BIG, env=HOLD)
        self.assertEqual(out["status"], ["success", None])
        said = events(log)
        slow = [i for i, e in enumerate(said) if SLOW_SHAPES in e]
        kinds = [said[i].split(" %dx%d" % (BIG_W, BIG_H))[0] for i in slow]
        # Size 5 begun with the dialog's seed, stopped for the new one, and
        # painted with that; never two at a time.
        self.assertEqual(kinds, ["painting in the background", "paint stopped",
                                 "painting in the background", "pattern painted"], said)
        # While the first ran the new seed came and was shown on the last
        # pattern.
        during = said[slow[0] + 1:slow[1]]
        self.assertIn("changed seed", during, said)
        after = during[during.index("changed seed"):]
        self.assertTrue(any(e.startswith("preview while painting") for e in after), said)
        self.assertNotEqual(said[slow[0]].split("seed ")[-1], said[slow[2]].split("seed ")[-1])
        self.assertNotIn("dialog closed while painting", said)
        self.assert_preview_is_result(log, raw, BIG_W)
        # "Painting the pattern…" came and went without moving a widget.
        self.assertEqual(len(set(re.findall(r'widget "density" at (\d+,\d+)', log))), 1)

    def test_going_back_stops_the_paint_and_keeps_the_pattern_shown(self):
        out, raw, log = self.run_dialog("back", SLOW + [
            ["click-on", "size"], ["key", "ctrl+a"], ["type", "50"], ["key", "Tab"],
            ["log", "paint stopped"], ["sleep", 0.5], ["key", "Return"]],
            profile="back", code=OPEN_BIG, env=HOLD)
        self.assertEqual(out["status"], ["success", None])
        said = events(log)
        kinds = [e.split(" %dx%d" % (BIG_W, BIG_H))[0] for e in said if SLOW_SHAPES in e]
        self.assertEqual(kinds, ["painting in the background", "paint stopped"], said)
        # Size 50's pattern was still there: not painted again.
        self.assertEqual(len([e for e in said if e.startswith("pattern painted")
                              and "density 1000, size 50," in e]), 1, said)
        self.assert_preview_is_result(log, raw, BIG_W)

    def test_ok_and_escape_while_a_pattern_is_painted(self):
        for key, status in (("Escape", "cancel"), ("Return", "success")):
            with self.subTest(key):
                name = "slow-" + key.lower()
                # Randomize off, so that Repeat paints OK's pattern.
                out, raw, log = self.run_dialog(name, SLOW[:1] + [["key", "alt+a"]] + SLOW[1:] + [
                                                      ["sleep", 0.3], ["key", key],
                                                      ["gone", SPRAWL]],
                                                profile=name, code=OPEN_BIG, env=HOLD)
                self.assertEqual(out["status"], [status, None])
                said = events(log)
                self.assertIn("dialog closed while painting", said)
                closed = said.index("dialog closed while painting")
                self.assertEqual(said[closed + 1:closed + 2], ["background paint ended"])
                self.assertFalse([e for e in said if e.startswith("pattern painted")
                                  and SLOW_SHAPES in e],
                                 "the paint under way when the dialog closed was shown")
                if key == "Escape":
                    self.assertTrue(out["unchanged"])
                    continue
                # OK's pixels are those of its settings and seed, whatever
                # the preview's paint was doing.
                again = self.batch_ok('''
src = bytes((i * 37 + i // 2400) & 255 for i in range(%d * %d * 3))
img, layer = new_image(%d, %d, 3, src)
status = call("Quillmoor-Sprawl", img, [layer], run_mode=Gimp.RunMode.WITH_LAST_VALS)
done({"status": list(status), "same": pixels(layer) == load_bytes("/scratch/%s.raw")})
''' % (BIG_W, BIG_H, BIG_W, BIG_H, name), profile=name)
                self.assertEqual(again, {"status": ["success", None], "same": True})

    def test_palette_row_names_a_named_palette(self):
        # The shared palette the dialog opens with: the first dialog's
        # default is Woodland, Assign Colors' Desert is named in English and
        # German, colours of one's own are not named.
        desert = [200, 175, 130, 225, 205, 160, 160, 120, 80, 100, 75, 50]
        cases = [
            ("default", None, None, "Woodland"),
            ("desert", desert, None, "Desert"),
            ("desert-de", desert, "de_DE.UTF-8", "W\u00fcste"),
            ("own", [1, 2, 3] + desert[3:], None, ""),
        ]
        for name, palette, lang, shown in cases:
            with self.subTest(name):
                share = ""
                if palette:
                    channels = ["%s_%s" % (c, k) for c in ("bg", "color1", "color2", "color3")
                                for k in ("red", "green", "blue")]
                    share = ("img, layer = new_image(8, 8, 3, bytes(192))\n"
                             "call('Quillmoor-Colors', img, [layer], %s)\n"
                             % ", ".join("%s=%d" % cv for cv in zip(channels, palette)))
                env = dict(DEBUG)
                if lang:
                    env.update(LANG=lang, LANGUAGE=lang.split(".")[0])
                out, report, log = self.gimp.ui(share + OPEN % ("Quillmoor-Grass", name),
                                                [["wait", "^Quillmoor: "], ["key", "Escape"]],
                                                env=env, profile="names-" + name)
                self.assertIsNotNone(out, log[-3000:])
                self.assertEqual(palette_names(log)[-1:], [shown], log[-3000:])

    def test_escape_leaves_image_and_settings(self):
        out, _, _ = self.run_dialog("escape", [["wait", GRASS], ["key", "Escape"]],
                                    profile="escape")
        self.assertEqual(out, {"status": ["cancel", None], "unchanged": True, "palette": None})
        self.assertFalse(os.path.exists(self.gimp.profile_file(
            "escape", "plug-in-settings", "GimpProcedureConfigRun-Quillmoor-Grass.last")))

    def test_ok_paints_the_preview_and_keeps_it_across_a_restart(self):
        # Randomize is on at first: Repeat, even in a new GIMP, paints a new
        # pattern.  Turned off, Repeat paints OK's pattern again.  Either
        # way a script's seed is the one it gives.
        for name, steps, repeated in (("ok", [], False), ("fixed", [["key", "alt+a"]], True)):
            with self.subTest(name):
                self.ok_then_repeat(name, steps, repeated)

    def ok_then_repeat(self, name, steps, repeated):
        out, raw, log = self.run_dialog(name, [["wait", GRASS]] + steps + [
            ["shot", "grass-dialog"], ["key", "Return"]], profile=name)
        self.assertEqual(out["status"], ["success", None])
        self.assertFalse(out["unchanged"])
        self.assert_preview_is_result(log, raw)
        # The first dialog paints the default palette and shares it on OK.
        self.assertEqual(palette_record(out["palette"]), [1] + DEFAULT_PALETTE)
        self.assertEqual(log.count("pattern painted"), 1)
        # Every slider's entry in one column.
        columns = {int(re.findall(r'widget "%s" at (\d+),' % s, log)[-1])
                   for s in ("density", "length", "width", "bright-scale", "bright-offset")}
        self.assertEqual(len(columns), 1, "the sliders' entries are not aligned")
        # The palette's frame holds its four colour buttons, one a row,
        # right below the sliders, and no channel of its own.
        def y_of(place):
            return int(re.findall(r'widget "%s" at \d+,(\d+)' % place, log)[-1])
        buttons = [y_of("button-" + g) for g in ("bg", "color1", "color2", "color3")]
        row = buttons[1] - buttons[0]
        self.assertGreater(row, 0, log[-3000:])
        self.assertEqual([b - buttons[0] for b in buttons], [0, row, 2 * row, 3 * row])
        self.assertLess(buttons[0] - y_of("bright-offset"), 3 * row)
        with open(self.gimp.profile_file(name, "plug-in-settings",
                                         "GimpProcedureConfigRun-Quillmoor-Grass.last")) as f:
            last = f.read()
        # Randomized, the settings keep -1, GIMP 3's new pattern each run;
        # otherwise the dialog's seed.
        painted = re.findall(r"pattern painted .*seed (\d+)", log)[-1]
        self.assertIn("(seed %s)" % (painted if repeated else "-1"), last)
        self.assertIn("(random-seed %s)" % ("no" if repeated else "yes"), last)
        # A new GIMP repeats the settings and palette, and the seed unless
        # randomized; a script with the dialog's seed paints OK's pattern.
        again = self.batch_ok('''
import random
rnd = random.Random(3)
src = bytes(rnd.randrange(256) for _ in range(%d * %d * 3))
ok = load_bytes("/scratch/%s.raw")
img, layer = new_image(%d, %d, 3, src)
status = call("Quillmoor-Grass", img, [layer], run_mode=Gimp.RunMode.WITH_LAST_VALS)
repeated = pixels(layer)
img, layer = new_image(%d, %d, 3, src)
call("Quillmoor-Grass", img, [layer], length=30, width=3, density=20, bright_scale=1.0,
     bright_offset=0.0, seed=%s)
done({"status": list(status), "same": repeated == ok, "changed": repeated != src,
      "script": pixels(layer) == ok})
''' % (W, H, name, W, H, W, H, painted), profile=name)
        self.assertEqual(again, {"status": ["success", None], "same": repeated,
                                 "changed": True, "script": True})

    def test_plus_and_minus_step_as_the_descriptions_say(self):
        # Up and Page Up are the entry's + step and page: 0.01 and 0.1 for
        # the shading, 1 and 10 for a count.
        out, raw, log = self.run_dialog("steps", [
            ["wait", GRASS], ["click-on", "bright-offset"], ["key", "Up", "Up", "Page_Up"],
            ["click-on", "density"], ["key", "Up", "Page_Up"], ["key", "Tab"], ["sleep", 1],
            ["key", "Return"]], profile="steps")
        self.assertEqual(out["status"], ["success", None])
        with open(self.gimp.profile_file("steps", "plug-in-settings",
                                         "GimpProcedureConfigRun-Quillmoor-Grass.last")) as f:
            last = f.read()
        offset = re.search(r"\(bright-offset ([-0-9.e]+)\)", last)
        self.assertTrue(offset, last)
        self.assertAlmostEqual(float(offset.group(1)), 0.12, places=9)
        self.assertIn("(density 31)", last)

    def test_help_without_a_browser_says_what_to_install(self):
        # The tree has no web browser.  F1 and the Help button both show
        # the plug-in's own message, translated, over the dialog.
        cases = [("f1", ["F1"], None, "^Quillmoor Help$"),
                 ("button", ["alt+h"], None, "^Quillmoor Help$"),
                 ("de", ["F1"], "de_DE.UTF-8", "^Quillmoor-Hilfe$")]
        if q.Config.gimp_version == "3.2":
            # GIMP 3.2.6 itself stops on F1 under Xvfb (its context help
            # asks for a pointer device Xvfb has not got: Gdk-CRITICALs in
            # GIMP's own process, then "GIMP crashed"), before any plug-in
            # sees the key; the Help button reaches the same function.
            cases = [("button", ["alt+h"], None, "^Quillmoor Help$"),
                     ("de", ["alt+h"], "de_DE.UTF-8", "^Quillmoor-Hilfe$")]
        for name, keys, lang, title in cases:
            with self.subTest(name):
                env = {}
                if lang:
                    env = {"LANG": lang, "LANGUAGE": lang.split(".")[0]}
                out, raw, log = self.run_dialog("help-" + name, [
                    ["wait", "^Quillmoor: "], ["key"] + keys, ["wait", title],
                    ["shot", "help-" + name], ["key", "Return"], ["gone", title],
                    ["wait", "^Quillmoor: "], ["key", "Escape"]],
                    profile="help-" + name, env=env)
                self.assertEqual(out["status"], ["cancel", None])
                self.assertIn("help: no web browser", log)
                self.assertNotIn("Calling error for procedure 'plug-in-web-browser'", log)

    def test_shading_change_keeps_the_pattern(self):
        out, raw, log = self.run_dialog("shade", [
            ["wait", GRASS], ["click-on", "bright-scale"], ["key", "ctrl+a"], ["type", "2.5"],
            ["key", "Tab"], ["sleep", 1.5], ["key", "Return"]], profile="shade")
        self.assertEqual(out["status"], ["success", None])
        self.assertGreaterEqual(len(set(p[4] for p in previews(log))), 2,
                                "the preview did not change")
        self.assertEqual(log.count("pattern painted"), 1, "a shading change painted again")
        self.assert_preview_is_result(log, raw)

    def test_new_seed_paints_a_new_pattern_once(self):
        out, raw, log = self.run_dialog("seed", [
            ["wait", GRASS], ["key", "alt+n"], ["sleep", 1.5], ["key", "Return"]],
            profile="seed")
        self.assertEqual(out["status"], ["success", None])
        self.assertEqual(log.count("pattern painted"), 2)
        self.assert_preview_is_result(log, raw)

    def test_a_colour_picked_with_a_button_sets_its_channels(self):
        # GIMP's colour dialog of the filter dialog's Color 1 button: the
        # colour given there is the three channels OK paints and shares.
        out, _, log = self.run_dialog("picked", [
            ["wait", GRASS], ["click-on", "button-color1"], ["wait", "^Color 1"],
            ["key", "alt+n"], ["key", "ctrl+a"], ["type", "ff8000"], ["key", "Return"],
            ["sleep", 0.5], ["shot", "color-picked"], ["key", "alt+o"], ["gone", "^Color 1"],
            # The button keeps the focus: Return would open its dialog again.
            ["wait", GRASS], ["sleep", 0.5], ["key", "alt+o"]], profile="picked")
        self.assertEqual(out["status"], ["success", None], log[-3000:])
        self.assertEqual(palette_record(out["palette"]),
                         [1] + DEFAULT_PALETTE[:3] + [255, 128, 0] + DEFAULT_PALETTE[6:])

    def test_assign_colors_dialog_sets_the_filters_palette(self):
        out, report, log = self.gimp.ui('''
img, layer = new_image(8, 8, 3, bytes(8 * 8 * 3))
Gimp.Display.new(img)
status = call("Quillmoor-Colors", img, [layer], run_mode=Gimp.RunMode.INTERACTIVE)
p = Gimp.get_parasite("quillmoor-colors")
done({"status": list(status), "palette": None if p is None else list(p.get_data())})
''', [["wait", "^Quillmoor: Assign Color Values"], ["shot", "colors-dialog"],
      ["key", "Return"]], profile="colors")
        self.assertIsNotNone(out, log[-3000:])
        self.assertEqual(out["status"], ["success", None])
        # The flag, then the default palette the dialog opened on.
        self.assertEqual(palette_record([b & 0xFF for b in out["palette"]]),
                         [1] + DEFAULT_PALETTE)

    def colors_dialog(self, profile, steps, code=OPEN_COLORS):
        out, report, log = self.gimp.ui(code, [["wait", COLORS]] + steps,
                                        profile=profile, env=DEBUG)
        self.assertIsNotNone(report, log[-3000:])
        self.assertNotIn("not found", sum(report["steps"], []), log[-3000:])
        self.assertIsNotNone(out, log[-3000:])
        self.colors_log = log
        return out

    def test_assign_colors_buttons_set_the_palette_ok_stores(self):
        cases = [
            ("preset", [["click-on", "Desert"]], DESERT_PALETTE),
            ("from-image", [["key", "alt+i"]], [v for rgb in FOUR_COLORS for v in rgb]),
        ]
        for name, steps, palette in cases:
            with self.subTest(name):
                out = self.colors_dialog("colors-" + name,
                                         steps + [["sleep", 0.5], ["click-on", "OK"]])
                self.assertEqual(out["status"], ["success", None])
                self.assertEqual(palette_record(out["palette"]), [1] + palette)
                # Each group's colour button follows its channels.
                shown = {}
                for group, *rgb in re.findall(r"colour button (\d) shows (\d+),(\d+),(\d+)",
                                              self.colors_log):
                    shown[int(group)] = [int(v) for v in rgb]
                self.assertEqual([shown.get(g) for g in range(4)],
                                 [palette[3 * g:3 * g + 3] for g in range(4)],
                                 self.colors_log[-3000:])

    def test_from_image_takes_what_lies_around_the_selection_on_any_layer(self):
        # A grey layer (Assign Colors is offered for it, and From Image
        # reads it as sRGB greys), and an RGB layer whose red middle is
        # selected amid green: the green around it is the background, the
        # red it covers is in no colour.
        greys = [(200,), (20,), (120,), (70,)]
        grey_rows = [greys[0]] * 4 + [greys[1]] * 2 + [greys[2]] * 2 + [greys[3]] * 2
        green, red = (90, 140, 60), (200, 20, 20)
        middle = [red if 15 <= x < 25 and 15 <= y < 25 else green
                  for y in range(40) for x in range(40)]
        cases = [
            ("grey", "img, layer = new_image(10, 10, 1, %r)\n"
             % bytes(v for g in grey_rows for _ in range(10) for v in g), ""),
            ("around", "img, layer = new_image(40, 40, 3, %r)\n"
             % bytes(v for rgb in middle for v in rgb),
             "img.select_rectangle(Gimp.ChannelOps.REPLACE, 15, 15, 10, 10)\n"),
        ]
        for name, make, select in cases:
            with self.subTest(name):
                out = self.colors_dialog("from-" + name, [
                    ["key", "alt+i"], ["sleep", 0.5], ["click-on", "OK"]],
                    code=make + select + '''Gimp.Display.new(img)
status = call("Quillmoor-Colors", img, [layer], run_mode=Gimp.RunMode.INTERACTIVE)
p = Gimp.get_parasite("quillmoor-colors")
done({"status": list(status), "palette": None if p is None else [b & 0xFF for b in p.get_data()]})
''')
                self.assertEqual(out["status"], ["success", None])
                got = palette_record(out["palette"])[1:]
                colours = [tuple(got[i:i + 3]) for i in range(0, 12, 3)]
                if name == "grey":
                    self.assertEqual(colours, [(200,) * 3, (120,) * 3, (70,) * 3, (20,) * 3])
                else:
                    self.assertEqual(colours[0], green)
                    self.assertNotIn(red, colours)
                    self.assertEqual(len(set(colours)), 4)

    def test_assign_colors_cancel_stores_nothing(self):
        out = self.colors_dialog("colors-cancel", [["click-on", "Desert"], ["key", "Escape"]])
        self.assertEqual(out, {"status": ["cancel", None], "palette": None})


if __name__ == "__main__":
    q.main()
