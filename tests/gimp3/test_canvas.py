#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The filter dialog's preview on the canvas, in GIMP 3's user interface
under Xvfb: what GIMP shows of the image while the dialog is open (its
projection, logged by the plug-in when debugging) is what OK paints over
the whole selection, and follows a setting; Cancel leaves the layer, the
undo history and the image's saved state as they were; OK paints the
painting call's bytes (GIMP's merge, over a feathered selection and
beneath another filter too), or with Keep editable puts on one filter of
the dialog's settings, on a layer group as well; without the GEGL module
the box cannot be ticked and OK paints as ever."""

import hashlib
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import qmgimp3 as q  # noqa: E402
import test_gegl as tg  # noqa: E402

W, H = 300, 200
BOX = (37, 23, 190, 130)
GRASS = "^Quillmoor: Grass Camouflage Filter"
IMAGE_WINDOW = r"Untitled.* GIMP$"
DEBUG = {"G_MESSAGES_DEBUG": "Quillmoor"}
# The image: noise with the selection inverted (one undo step, the one on
# top), marked as saved; Grass runs from its dialog.  After the dialog the
# script waits up to 30 s for an undo from the image window to change the
# layer, so that the step on top of the history shows.
OPEN = '''
import random, time
rnd = random.Random(11)
src = bytes(rnd.randrange(256) for _ in range(%d * %d * 3))
img, layer = new_image(%d, %d, 3, src)
target = layer
if %%(group)r:
    target = Gimp.GroupLayer.new(img, "group")
    img.insert_layer(target, None, 0)
    img.reorder_item(layer, target, 0)
def select(img):
    %%(select)s
select(img)
layer.invert(False)
img.clean_all()
before = pixels(layer)
save_bytes("/scratch/%%(name)s-before.raw", before)
Gimp.Display.new(img)
Gimp.displays_flush()
status = call("Quillmoor-Grass", img, [target], run_mode=Gimp.RunMode.INTERACTIVE,
              **%%(args)s)
after = pixels(layer)
save_bytes("/scratch/%%(name)s.raw", after)
r = {"status": list(status), "unchanged": after == before, "dirty": img.is_dirty(),
     "filters": []}
for f in target.get_filters():
    c = f.get_config()
    r["filters"].append([f.get_operation_name()] + ([
        c.get_property(p) for p in ("density", "length", "width", "seed", "region-x",
                                    "region-y", "region-width", "region-height")]
        if f.get_operation_name().startswith("quillmoor:") else []))
if %%(compare)r:
    # The painting call over the same pixels, selection and settings.
    img2, layer2 = new_image(%d, %d, 3, before)
    select(img2)
    call("Quillmoor-Grass", img2, [layer2], **%%(args)s)
    r["as-the-call"] = pixels(layer2) == after
if %%(undo)r:
    n = len(layer.get_filters())
    deadline = time.time() + 30
    while (time.time() < deadline and pixels(layer) == after
           and len(layer.get_filters()) == n):
        time.sleep(0.2)
    now = pixels(layer)
    r["undone"] = {"filters": len(layer.get_filters()),
                   "pixels": "noise" if now == src else "before" if now == before else "other"}
done(r)
''' % (W, H, W, H, W, H)
RECTANGLE = "img.select_rectangle(Gimp.ChannelOps.REPLACE, *%r)" % (BOX,)
SET_DENSITY = [["click-on", "density"], ["key", "ctrl+a"], ["type", "45"], ["key", "Tab"]]
SHOWN = r"canvas %dx%d [0-9a-f]{32}" % (W, H)


def canvases(log):
    """The MD5 of each canvas logged."""
    return re.findall(r"Quillmoor-DEBUG: [0-9:.]+: canvas \d+x\d+ ([0-9a-f]{32})", log)


def dialog_seed(log):
    """The dialog's one seed, that of every pattern it painted."""
    seeds = set(re.findall(r"Quillmoor-DEBUG: [0-9:.]+: pattern painted .*seed (-?\d+)", log))
    assert len(seeds) == 1, seeds
    return int(seeds.pop())


class Canvas(tg.Base):

    def run_dialog(self, name, steps, undo=False, profile="profile", module=True,
                   select=RECTANGLE, args=None, compare=False, group=False):
        if module:
            tg.install_module(self.gimp, profile)
        steps = [["wait", GRASS]] + steps
        if undo:
            steps += [["gone", GRASS], ["wait", IMAGE_WINDOW], ["key", "ctrl+z"]]
        code = OPEN % {"name": name, "undo": undo, "select": select, "args": args or {},
                       "compare": compare, "group": group}
        out, report, log = self.gimp.ui(code, steps, env=DEBUG, profile=profile)
        self.assertIsNotNone(report, log[-3000:])
        done = sum(report["steps"], [])
        self.assertNotIn("not found", done, log[-3000:])
        self.assertIsNotNone(out, log[-3000:])
        with open(os.path.join(self.gimp.work, name + ".raw"), "rb") as f:
            raw = f.read()
        with open(os.path.join(self.gimp.work, name + "-before.raw"), "rb") as f:
            self.before = tg.q2.Pixels(W, H, 3, f.read())
        return out, raw, log

    def expected(self, seed, options=()):
        """quillmoor-render's bytes over the layer as the dialog found it."""
        return self.render("grass", seed, self.before, list(options), BOX).data

    def test_the_canvas_shows_what_ok_paints_and_follows_a_setting(self):
        out, raw, log = self.run_dialog("ok", profile="ok", steps=[
            ["log", SHOWN], *SET_DENSITY, ["log", "canvas preview updated"], ["log", SHOWN, 2],
            ["sleep", 0.5], ["key", "Return"]], undo=True)
        self.assertEqual(out["status"], ["success", None])
        self.assertEqual(out["filters"], [], "the canvas preview's filter stayed")
        # OK's paint is one step of the history, the one on top.
        self.assertEqual(out["undone"], {"filters": 0, "pixels": "before"})
        shown = canvases(log)
        self.assertGreaterEqual(len(shown), 2, log[-3000:])
        first, last, seed = shown[0], shown[-1], dialog_seed(log)
        self.assertEqual(first, hashlib.md5(self.expected(seed)).hexdigest(),
                         "the canvas differs from what OK paints at the defaults")
        painted = self.expected(seed, ["--density", "45"])
        self.assertEqual(raw, painted, "OK did not paint the painting call's bytes")
        self.assertIn("merged by GIMP", log)
        self.assertIn("canvas preview off", log)
        self.assertEqual(last, hashlib.md5(painted).hexdigest(),
                         "the canvas did not follow the density")

    def test_cancel_leaves_the_layer_and_the_undo_history(self):
        out, raw, log = self.run_dialog("cancel", profile="cancel", steps=[
            ["log", SHOWN], *SET_DENSITY, ["log", "canvas preview updated"],
            ["key", "Escape"]], undo=True)
        self.assertIn("canvas preview off", log)
        self.assertEqual(out["status"], ["cancel", None])
        self.assertTrue(out["unchanged"], "Cancel changed the layer")
        self.assertEqual(out["filters"], [])
        self.assertFalse(out["dirty"], "Cancel left the image unsaved")
        self.assertEqual(out["undone"], {"filters": 0, "pixels": "noise"},
                         "the first undo after Cancel was not the image's own")

    def test_keep_editable_puts_on_one_filter_of_the_dialogs_settings(self):
        out, raw, log = self.run_dialog("editable", profile="editable", steps=[
            ["log", SHOWN], *SET_DENSITY, ["log", SHOWN, 2], ["key", "alt+k"], ["sleep", 0.5],
            ["key", "Return"]], undo=True)
        self.assertEqual(out["status"], ["success", None])
        self.assertTrue(out["unchanged"], "the layer's own pixels changed")
        seed = dialog_seed(log)
        self.assertEqual(out["filters"], [["quillmoor:grass", 45, 30, 3, seed, 0, 0,
                                           BOX[2], BOX[3]]])
        self.assertTrue(out["dirty"])
        # The filter is one step of the history, the one on top.
        self.assertEqual(out["undone"], {"filters": 0, "pixels": "before"})

    def test_ok_over_a_feathered_ellipse_paints_the_painting_calls_bytes(self):
        # Partly selected pixels too, on the layer's own pixels beneath a
        # filter it already has.
        select = ("img.select_ellipse(Gimp.ChannelOps.REPLACE, 31, 17, 190, 120); "
                  "Gimp.Selection.feather(img, 15.0); "
                  "f = Gimp.DrawableFilter.new(img.get_layers()[0], 'gegl:invert', 'i'); "
                  "f.update(); img.get_layers()[0].append_filter(f)")
        out, raw, log = self.run_dialog("ellipse", profile="ellipse", select=select,
                                        args={"seed": 77}, compare=True, steps=[
            ["log", SHOWN], ["sleep", 0.5], ["key", "Return"]])
        self.assertEqual(out["status"], ["success", None])
        self.assertTrue(out["as-the-call"], "OK painted other bytes than the painting call")
        self.assertIn("merged by GIMP", log)
        self.assertEqual(out["filters"], [["gegl:invert-linear"]])

    def test_a_layer_group_shows_and_keeps_the_filter(self):
        out, raw, log = self.run_dialog("group", profile="group", group=True,
                                        args={"non_destructive": True}, steps=[
            ["log", SHOWN], ["sleep", 0.5], ["key", "Return"]])
        self.assertEqual(out["status"], ["success", None])
        self.assertTrue(out["unchanged"])
        seed = dialog_seed(log)
        self.assertEqual(canvases(log)[0], hashlib.md5(self.expected(seed)).hexdigest())
        self.assertEqual(out["filters"], [["quillmoor:grass", 20, 30, 3, seed, 0, 0,
                                           BOX[2], BOX[3]]])

    def test_without_the_module_the_box_is_off_and_ok_paints(self):
        out, raw, log = self.run_dialog("no-module", steps=[
            ["log", "not installed"], ["sleep", 0.5], ["key", "Return"]],
            profile="without-module", module=False)
        self.assertEqual(out["status"], ["success", None])
        self.assertNotIn("canvas preview on", log)
        self.assertNotIn("Calling error", log)
        self.assertNotIn("merged by GIMP", log)
        self.assertEqual(raw, self.expected(dialog_seed(log)))


if __name__ == "__main__":
    q.main()
