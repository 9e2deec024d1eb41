#!/usr/bin/env python3
"""The Grass filter inside a real GIMP 2.10: registration, renders, refused
calls, stored settings and the palette, and the dialog under Xvfb."""

import os
import random
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qmgimp as q  # noqa: E402
from qmfilters import (GRASS, DEFAULT_PALETTE, MENU_PATH, canonical,  # noqa: E402
                       mean_brightness, palette_of, palette_record, shade)

F = GRASS
DEFAULTS = F.values()


def noise(width, height, channels, seed):
    rnd = random.Random(seed)
    return q.Pixels(width, height, channels,
                    bytes(rnd.randrange(256) for _ in range(width * height * channels)))


def region(pix, x, y, w, h):
    return [pix.pixel(i, j) for j in range(y, y + h) for i in range(x, x + w)]


class GrassHeadless(unittest.TestCase):
    """One headless GIMP for every non-interactive and last-values check."""

    @classmethod
    def setUpClass(cls):
        cls.s = q.GimpSession(plugins=q.plugins(F.exe), name="grass",
                              artifacts=q.Config.artifacts)
        cls.s.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    def render(self, img, drawable, values=DEFAULTS, run_mode=q.RUN_NONINTERACTIVE):
        return q.run_case(self.s, F.proc, [run_mode, img, drawable] + list(values),
                          watch=[drawable])

    def assert_flat_render(self, src, after, box, colour, scale, offset, label):
        """Every pixel of `box` is `colour` shaded over its source pixel."""
        x, y, w, h = box
        src_px = region(src, x, y, w, h)
        mean = mean_brightness(src_px)
        expected = [shade(p, colour, scale, offset, mean) for p in src_px]
        got = [p[:3] for p in region(after, x, y, w, h)]
        self.assertEqual(got, expected, label)

    # -- registration ------------------------------------------------------
    def test_registration(self):
        s = self.s
        self.assertTrue(s.proc_exists(F.pdb_name))
        info = s.proc_info(F.proc)
        self.assertEqual((info["num_args"], info["num_values"], info["proc_type"]),
                         (20, 0, 1))
        self.assertEqual((info["blurb"], info["help"], info["date"]), ("Blurb", "Help", "2005"))
        # GIMP shows argument names canonicalised ("run_mode" as "run-mode");
        # descriptions are shown verbatim.
        got = s.proc_args(F.proc)
        self.assertEqual(got, [(t, canonical(n), d) for t, n, d in F.args])
        entries = s.plugin_entries(F.label)
        self.assertIn(F.proc, entries)
        menu, types, _ = entries[F.proc]
        self.assertTrue(menu.startswith(MENU_PATH), menu)
        self.assertEqual(menu.replace("//", "/"), MENU_PATH + F.label)
        self.assertEqual(types, "RGB*")

    # -- renders -----------------------------------------------------------
    def test_render_changes_exactly_the_selection(self):
        """RGB with the layer at the image origin, RGBA on a layer offset in
        a larger image (selection in image coordinates, partly outside the
        layer).  Inside the selection every pixel is one of the four colours
        shaded over its source; outside nothing changes; alpha never does."""
        s = self.s
        cases = [
            ("RGB", 3, 64, 48, (0, 0), (10, 8, 40, 30)),
            ("RGBA", 4, 60, 40, (12, 6), (2, 10, 50, 50)),
        ]
        for kind, ch, w, h, (ox, oy), (sx, sy, sw, sh) in cases:
            with self.subTest(kind=kind):
                src = noise(w, h, ch, seed=w * h)
                img = s.pdb("gimp-image-new", 90, 70, q.Raw("RGB"))[0]
                layer = s.add_layer_from_pixels(img, src, x=ox, y=oy)
                s.select_rect(img, sx, sy, sw, sh)
                s.pdb("gimp-image-clean-all", img)
                out = self.render(img, layer)
                q.check_outcome(self, s, out, q.Expect("success", changes=True), kind)
                # the selection in layer coordinates, clipped to the layer
                x1, y1 = max(sx - ox, 0), max(sy - oy, 0)
                x2, y2 = min(sx + sw - ox, w), min(sy + sh - oy, h)
                inside = {(x, y) for x in range(x1, x2) for y in range(y1, y2)}
                self.assertLessEqual(out.changed[layer], inside, "pixels outside the selection changed")
                self.assertGreater(len(out.changed[layer]), 0.9 * len(inside))
                after = s.read_pixels(layer)
                if ch == 4:
                    self.assertEqual(after.channel_changed(src, 3), set(), "alpha changed")
                box = region(src, x1, y1, x2 - x1, y2 - y1)
                mean = mean_brightness(box)
                allowed = [{shade(p, c, 1.0, 0.0, mean) for c in DEFAULT_PALETTE} for p in box]
                got = [p[:3] for p in region(after, x1, y1, x2 - x1, y2 - y1)]
                bad = [i for i, (g, a) in enumerate(zip(got, allowed)) if g not in a]
                self.assertEqual(bad, [], "pixels that are no shaded palette colour")
                background = [shade(p, DEFAULT_PALETTE[0], 1.0, 0.0, mean) for p in box]
                self.assertNotEqual(got, background, "no blade was painted")
                # The render is undoable: undo stays enabled and the image is
                # dirty again.  (The PDB cannot count undo steps.)
                self.assertEqual(s.pdb("gimp-image-undo-is-enabled", img)[0], 1)
                self.assertEqual(s.pdb("gimp-image-is-dirty", img)[0], 1)
                s.delete_image(img)

    def test_flat_renders_are_exact(self):
        """A 10 x 10 selection asks for no blades: the region becomes the
        background colour shaded over the source, to the bit."""
        s = self.s
        src = noise(16, 16, 3, seed=5)
        rows = [
            # label, run mode, record values, expected colour, scale, offset
            ("defaults", q.RUN_NONINTERACTIVE, DEFAULTS, DEFAULT_PALETTE[0], 1.0, 0.0),
            ("scale and offset", q.RUN_NONINTERACTIVE,
             F.values(palette=((200, 10, 90),) + DEFAULT_PALETTE[1:], bright_scale=0.5,
                      bright_offset=0.1), (200, 10, 90), 0.5, 0.1),
            ("negative offset, strong scale", q.RUN_NONINTERACTIVE,
             F.values(palette=((30, 240, 128),) + DEFAULT_PALETTE[1:], bright_scale=3.0,
                      bright_offset=-0.2), (30, 240, 128), 3.0, -0.2),
            ("low eight bits, scale 0", q.RUN_NONINTERACTIVE,
             F.values(palette=((300, -1, 256),) + DEFAULT_PALETTE[1:], bright_scale=0.0),
             (44, 255, 0), 0.0, 0.0),
            ("run mode 3 uses the defaults", 3,
             F.values(palette=((1, 2, 3),) * 4), DEFAULT_PALETTE[0], 1.0, 0.0),
        ]
        for label, mode, values, colour, scale, offset in rows:
            with self.subTest(label):
                img, layer = s.image_from_pixels(src)
                s.select_rect(img, 3, 4, 10, 10)
                out = self.render(img, layer, values, run_mode=mode)
                q.check_outcome(self, s, out, q.Expect("success"), label)
                self.assertLessEqual(out.changed[layer],
                                     {(x, y) for x in range(3, 13) for y in range(4, 14)})
                self.assert_flat_render(src, s.read_pixels(layer), (3, 4, 10, 10),
                                        colour, scale, offset, label)
                s.delete_image(img)

    # -- refused calls -------------------------------------------------------
    def test_refused_calls_change_nothing(self):
        """Wrong argument counts, drawables of fewer than three bytes per
        pixel and a selection that misses the layer: an error status, the
        drawable untouched, GIMP still answering."""
        s = self.s
        if "quillmoor-test-caller" not in s.plugins:
            self.skipTest("test caller not built")
        img, layer = s.image_from_pixels(noise(20, 20, 3, seed=9))
        s.select_rect(img, 2, 2, 10, 10)
        grey_img, grey = s.image_from_pixels(noise(12, 12, 1, seed=10))
        idx_img, idx = s.image_from_pixels(q.Pixels(12, 12, 1, bytes(i % 7 for i in range(144))),
                                           palette=[(i * 30, 255 - i * 30, 40) for i in range(7)])
        chan = s.pdb("gimp-channel-new", img, 20, 20, "Channel", 50.0, q.Raw("'(0 0 0)"))[0]
        s.pdb("gimp-image-insert-channel", img, chan, 0, 0)
        s.fill(chan, 90)
        rgba_img, rgba = s.image_from_pixels(noise(20, 20, 4, seed=11))
        mask = s.pdb("gimp-layer-create-mask", rgba, 0)[0]
        s.pdb("gimp-layer-add-mask", rgba, mask)
        off_img = s.pdb("gimp-image-new", 60, 60, q.Raw("RGB"))[0]
        off = s.add_layer_from_pixels(off_img, noise(10, 10, 3, seed=12), x=40, y=40)
        s.select_rect(off_img, 0, 0, 20, 20)

        std = [q.RUN_NONINTERACTIVE, img, layer]
        full = std + DEFAULTS
        calling = q.Expect("calling-error", changes=False)
        refused = q.Expect("execution-error", changes=False)
        failed = q.Expect("execution-error", message=q.MEMORY_MESSAGE, changes=False)
        rows = [
            # label, types, arguments, watched drawable, expectation
            ("19 arguments", F.types[:19], full[:19], layer, calling),
            ("21 arguments", F.types + "i", full + [0], layer, calling),
            ("2 arguments", "iI", std[:2], layer, calling),
            ("1 argument", "i", std[:1], layer, calling),
            ("no arguments", "", [], layer, calling),
            ("grey layer", F.types, [1, grey_img, grey] + DEFAULTS, grey, refused),
            ("indexed image", F.types, [1, idx_img, idx] + DEFAULTS, idx, refused),
            ("channel", F.types, [1, img, chan] + DEFAULTS, chan, refused),
            ("layer mask", F.types, [1, rgba_img, mask] + DEFAULTS, mask, refused),
            ("selection outside the layer", F.types, [1, off_img, off] + DEFAULTS, off, failed),
        ]
        for label, types, args, watched, expect in rows:
            with self.subTest(label):
                out = q.run_case(s, F.proc, args, types=types, watch=[watched])
                q.check_outcome(self, s, out, expect, label)
                if expect.status == "execution-error":
                    self.assertTrue(out.message, label + ": no error string")
                if expect is failed:
                    self.assertIn(q.MEMORY_MESSAGE, out.stderr, "the message was not logged")
        # Through Script-Fu, the same failure reads as an error with the string.
        ok, text = s.eval(q.call_text(F.proc, q.RUN_NONINTERACTIVE, off_img, off, *DEFAULTS))
        self.assertEqual(q.classify(ok, text, F.proc), ("execution-error", q.MEMORY_MESSAGE))
        for i in (img, grey_img, idx_img, rgba_img, off_img):
            s.delete_image(i)

    # -- stored settings and the palette ---------------------------------
    def test_last_values_use_the_stored_records(self):
        """Runs with last values in order, in one session: defaults while
        nothing is stored; a stored record; a palette with its flag set
        overrides its colours, one with the flag 0 or of the wrong size does
        not; wrong-sized settings records count as absent; non-interactive
        calls neither read nor store anything."""
        s = self.s
        self.assertIsNone(s.get_data(F.key), "settings stored by a non-interactive run")
        self.assertIsNone(s.get_data(F.ui_key))
        src = noise(14, 14, 3, seed=21)
        stored = F.values(palette=((200, 10, 90), (1, 1, 1), (2, 2, 2), (3, 3, 3)),
                          bright_scale=0.5, bright_offset=0.1)
        palette = ((5, 250, 128), (9, 9, 9), (8, 8, 8), (7, 7, 7))
        steps = [
            # label, data-store writes, run mode, arguments, colour, scale, offset
            ("nothing stored", [], q.RUN_WITH_LAST_VALS, DEFAULTS, DEFAULT_PALETTE[0], 1.0, 0.0),
            ("stored settings", [(F.key, F.record(stored))], q.RUN_WITH_LAST_VALS, DEFAULTS,
             (200, 10, 90), 0.5, 0.1),
            ("palette with flag 1", [("quillmoor_colors", palette_record(1, palette))],
             q.RUN_WITH_LAST_VALS, DEFAULTS, (5, 250, 128), 0.5, 0.1),
            ("non-interactive ignores the palette", [], q.RUN_NONINTERACTIVE,
             F.values(palette=((60, 70, 80),) * 4, bright_scale=0.0), (60, 70, 80), 0.0, 0.0),
            ("last values after a non-interactive call", [], q.RUN_WITH_LAST_VALS, DEFAULTS,
             (5, 250, 128), 0.5, 0.1),
            ("palette with flag 0", [("quillmoor_colors", palette_record(0, palette))],
             q.RUN_WITH_LAST_VALS, DEFAULTS, (200, 10, 90), 0.5, 0.1),
            ("palette of 100 bytes", [("quillmoor_colors", palette_record(1, palette) + bytes(48))],
             q.RUN_WITH_LAST_VALS, DEFAULTS, (200, 10, 90), 0.5, 0.1),
            ("palette of 4 bytes", [("quillmoor_colors", b"\x01\0\0\0")],
             q.RUN_WITH_LAST_VALS, DEFAULTS, (200, 10, 90), 0.5, 0.1),
            ("settings of 4 bytes", [(F.key, F.record(stored)[:4])],
             q.RUN_WITH_LAST_VALS, DEFAULTS, DEFAULT_PALETTE[0], 1.0, 0.0),
            ("settings of 100 bytes", [(F.key, F.record(stored) + bytes(32))],
             q.RUN_WITH_LAST_VALS, DEFAULTS, DEFAULT_PALETTE[0], 1.0, 0.0),
        ]
        for label, writes, mode, values, colour, scale, offset in steps:
            with self.subTest(label):
                for key, blob in writes:
                    s.set_data(key, blob)
                store = {k: s.get_data(k) for k in (F.key, F.ui_key, "quillmoor_colors")}
                img, layer = s.image_from_pixels(src)
                s.select_rect(img, 2, 1, 10, 10)
                out = self.render(img, layer, values, run_mode=mode)
                q.check_outcome(self, s, out, q.Expect("success"), label)
                self.assert_flat_render(src, s.read_pixels(layer), (2, 1, 10, 10),
                                        colour, scale, offset, label)
                self.assertEqual({k: s.get_data(k) for k in store}, store,
                                 label + ": the run changed the data store")
                s.delete_image(img)


TITLE = F.title


class GrassDialog(unittest.TestCase):
    """The dialog in a GIMP with its own Xvfb.  Tab moves from the preview
    toggle through slider and spin button of each row in turn, so the spin
    button of row r is 2 + 2r presses of Tab away."""

    @classmethod
    def setUpClass(cls):
        cls.s = q.GimpSession(plugins=q.plugins(F.exe), display=True, name="grass-dialog",
                              artifacts=q.Config.artifacts)
        cls.s.__enter__()
        cls.d = cls.s.desktop
        # A flat grey source: each pixel is exactly as bright as the mean, so
        # shading leaves every colour as it is and renders show pure colours.
        cls.src = q.Pixels(160, 120, 3, bytes([128]) * (160 * 120 * 3))
        cls.box = (20, 20, 120, 80)

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    def new_image(self):
        img, layer = self.s.image_from_pixels(self.src)
        self.s.select_rect(img, *self.box)
        return img, layer

    def open_dialog(self, img, layer):
        pending = self.s.eval_async(q.call_text(F.proc, q.RUN_INTERACTIVE, img, layer, *DEFAULTS))
        wid = self.d.wait_window(TITLE, alive=self.s.alive)
        time.sleep(0.6)          # first preview render
        return pending, wid

    def spin(self, wid, row, text=None, key=None):
        """Focus the spin button of `row` (from the dialog's initial focus),
        then either replace its text or press `key`."""
        self.d.key(wid, *["Tab"] * (2 + 2 * row))
        if text is not None:
            self.d.set_spin(wid, text)
        else:
            self.d.key(wid, key)

    def finish(self, pending, wid, key):
        self.d.key(wid, key)
        ok, text = pending.result(60)
        self.d.wait_window(TITLE, gone=True, timeout=10)
        return q.classify(ok, text, F.proc)

    def store(self):
        return {k: self.s.get_data(k) for k in (F.key, F.ui_key, "quillmoor_colors")}

    def pattern_share(self, shot):
        """Share of pattern colours among the rendered pixels of the preview.
        The preview is found as the box of the flat grey source around the
        selection; the preview's display conversion may move a channel by
        one, so colours match within 3."""
        grey = [(x, y) for y in range(shot.height) for x in range(shot.width)
                if shot.pixel(x, y)[:3] == (128, 128, 128)]
        self.assertTrue(grey, "no preview found in the screenshot")
        x1, x2 = min(x for x, _ in grey), max(x for x, _ in grey)
        y1, y2 = min(y for _, y in grey), max(y for _, y in grey)
        near = lambda p, c: all(abs(a - b) <= 3 for a, b in zip(p, c))  # noqa: E731
        background, pattern = 0, 0
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                p = shot.pixel(x, y)[:3]
                if near(p, DEFAULT_PALETTE[0]):
                    background += 1
                elif any(near(p, c) for c in DEFAULT_PALETTE[1:]):
                    pattern += 1
        self.assertGreater(background + pattern, 2000, "preview too small or not rendered")
        return pattern / float(background + pattern)

    def test_cancel_and_escape_leave_image_and_store(self):
        s = self.s
        for key in ("alt+c", "Escape"):
            with self.subTest(key):
                img, layer = self.new_image()
                before_store, before = self.store(), s.read_pixels(layer)
                mark = s.stderr_mark()
                pending, wid = self.open_dialog(img, layer)
                self.spin(wid, 0, text="77")       # an edit that must be dropped
                self.assertEqual(self.finish(pending, wid, key), ("cancel", None))
                self.assertEqual(s.read_pixels(layer), before)
                self.assertEqual(self.store(), before_store)
                self.assertNotIn("CRITICAL", s.stderr_since(mark))
                s.delete_image(img)

    def test_entries_start_at_the_stored_values(self):
        """Each spin button, stepped once with Up, moves its own field one
        step from the stored value; OK stores 68 + 4 bytes (colours from the
        palette, which has its flag set) and renders."""
        s = self.s
        stored = F.values(palette=((11, 12, 13),) * 4, grass_length=12, grass_thickness=4,
                          grass_density=7, bright_scale=1.5, bright_offset=-0.25)
        palette = ((250, 20, 20), (20, 250, 20), (20, 20, 250), (240, 240, 0))
        s.set_data(F.key, F.record(stored))
        s.set_data("quillmoor_colors", palette_record(1, palette))
        img, layer = self.new_image()
        before = s.read_pixels(layer)
        mark = s.stderr_mark()
        pending, wid = self.open_dialog(img, layer)
        self.spin(wid, 0, key="Up")
        for _ in F.entries[1:]:
            self.d.key(wid, "Tab", "Tab", "Up")      # the next row's spin button
        self.assertEqual(self.finish(pending, wid, "alt+o"), ("success", None))
        got = s.get_data(F.key)
        self.assertEqual(len(got), 68)
        self.assertEqual(s.get_data(F.ui_key), b"\x01\0\0\0")
        vals = F.unpack(got)
        self.assertEqual(vals[:3], [13, 5, 8])            # length, width, density
        self.assertAlmostEqual(vals[3], 1.51, places=5)
        self.assertAlmostEqual(vals[4], -0.24, places=5)
        self.assertEqual(palette_of(vals), palette)
        after = s.read_pixels(layer)
        x, y, w, h = self.box
        inside = {(i, j) for i in range(x, x + w) for j in range(y, y + h)}
        self.assertLessEqual(after.changed(before), inside)
        self.assertGreater(len(after.changed(before)), 0.9 * len(inside))
        self.assertNotIn("CRITICAL", s.stderr_since(mark))
        s.delete_image(img)

    def test_preview_follows_the_entries(self):
        """Density 1 asks for a handful of blades over the previewed area, so
        the preview shows mostly background; density 100 covers it with the
        pattern colours.  OK then stores the last value."""
        s = self.s
        s.set_data("quillmoor_colors", palette_record(0, DEFAULT_PALETTE))
        s.set_data(F.key, F.record(DEFAULTS))
        img, layer = self.new_image()
        mark = s.stderr_mark()
        pending, wid = self.open_dialog(img, layer)
        shots = {}
        try:
            shots["start"] = self.d.screenshot(s.tmpfile(".png"), wid)
            self.spin(wid, 0, text="1")
            time.sleep(0.5)
            shots["density 1"] = self.d.screenshot(s.tmpfile(".png"), wid)
            self.d.key(wid, "shift+Tab")     # back from the next slider
            self.d.set_spin(wid, "100")
            time.sleep(0.8)
            path = os.path.join(q.Config.artifacts, "grass-dialog.png")
            shots["density 100"] = self.d.screenshot(path, wid)
        finally:
            status = self.finish(pending, wid, "alt+o")
        share = {k: self.pattern_share(v) for k, v in shots.items()}
        self.assertLess(share["density 1"], 0.25, share)
        self.assertLess(share["density 1"], share["start"] / 2, share)
        self.assertGreater(share["density 100"], 0.9, share)
        self.assertGreater(share["density 100"], share["start"], share)
        self.assertEqual(status, ("success", None))
        self.assertEqual(F.unpack(s.get_data(F.key))[2], 100)
        self.assertNotIn("CRITICAL", s.stderr_since(mark))
        s.delete_image(img)


class GrassUndo(unittest.TestCase):
    """GIMP's full interface under Xvfb: the PDB cannot undo, the keyboard
    can.  One Ctrl+Z after a render restores the layer exactly, so the
    render is a single undo step; Ctrl+Y brings it back."""

    def test_render_is_one_undo_step(self):
        with q.GimpSession(plugins=q.plugins(F.exe), ui=True, name="grass-undo",
                           artifacts=q.Config.artifacts) as s:
            img, layer = s.image_from_pixels(noise(64, 48, 3, seed=3))
            s.select_rect(img, 5, 5, 40, 30)
            s.pdb("gimp-display-new", img)
            s.pdb("gimp-displays-flush")
            wid = s.desktop.wait_window(r"\[Untitled\].* – GIMP$", regex=True, alive=s.alive)
            before = s.read_pixels(layer)
            out = q.run_case(s, F.proc, [q.RUN_NONINTERACTIVE, img, layer] + DEFAULTS,
                             watch=[layer])
            q.check_outcome(self, s, out, q.Expect("success", changes=True))
            rendered = s.read_pixels(layer)
            s.desktop.key(wid, "ctrl+z")
            self.assertEqual(self.wait_pixels(s, layer, before), before, "one undo did not restore the layer")
            s.desktop.key(wid, "ctrl+y")
            self.assertEqual(self.wait_pixels(s, layer, rendered), rendered, "redo did not bring the render back")

    def wait_pixels(self, s, layer, want, timeout=10):
        deadline = time.time() + timeout
        while True:
            got = s.read_pixels(layer)
            if got == want or time.time() > deadline:
                return got
            time.sleep(0.1)


if __name__ == "__main__":
    q.main()
