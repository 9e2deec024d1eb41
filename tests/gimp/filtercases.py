# SPDX-License-Identifier: GPL-3.0-or-later
"""The checks every camouflage filter must pass inside a real GIMP, written
once.  Each is driven by the filter's descriptor (qmfilters.Filter) and by a
few rows of the filter's own; a test file makes TestCases of the mixins:

    class SprawlHeadless(HeadlessCases, unittest.TestCase):
        F = SPRAWL
"""

import os
import random
import time

import qmgimp as q
from qmfilters import (COLORS_KEY, DEFAULT_PALETTE, MENU_PATH, canonical,
                       mean_brightness, palette_of, palette_record, shade)


def noise(width, height, channels, seed):
    rnd = random.Random(seed)
    return q.Pixels(width, height, channels,
                    bytes(rnd.randrange(256) for _ in range(width * height * channels)))


def region(pix, x, y, w, h):
    return [pix.pixel(i, j) for j in range(y, y + h) for i in range(x, x + w)]


def box_pixels(x, y, w, h):
    return {(i, j) for i in range(x, x + w) for j in range(y, y + h)}


def assert_flat_render(tc, src, after, box, colour, scale, offset, label):
    """Every pixel of `box` is `colour` shaded over its source pixel."""
    x, y, w, h = box
    src_px = region(src, x, y, w, h)
    mean = mean_brightness(src_px)
    expected = [shade(p, colour, scale, offset, mean) for p in src_px]
    got = [p[:3] for p in region(after, x, y, w, h)]
    tc.assertEqual(got, expected, label)


def check_descriptions(test, s, F, info, paints=True):
    """A blurb of one sentence that says what the filter paints and that the
    picture shows through, found by "camouflage" as GIMP's searches match
    blurbs; a help text that names every argument after the standard
    three."""
    blurb, help_text = info["blurb"], info["help"]
    test.assertTrue(blurb.endswith(".") and blurb.count(".") == 1, blurb)
    if paints:
        test.assertIn("light and shadow", blurb)
    for _, name, _ in F.args[3:]:
        test.assertIn(name.split("_")[0], help_text, name)
    found = s.pdb("gimp-procedural-db-query", ".*", "(?i).*camouflage.*", ".*", ".*",
                  ".*", ".*", ".*")
    test.assertIn(F.proc, found[1])


class HeadlessCases:
    """One headless GIMP for every non-interactive and last-values check of
    the filter `F`."""

    F = None
    # Scale and offset of the settings record the last-values steps store;
    # they must differ from the filter's defaults.
    STORED_SHADING = (0.5, 0.1)
    FLAT_BOX = (3, 4, 10, 10)        # asks every filter's defaults for no shapes

    def extra_flat_rows(self):
        """Rows of test_flat_renders_are_exact of this filter's own:
        (label, run mode, record values, colour, scale, offset, box)."""
        return []

    def failing_values(self):
        """[(label, record values[, message])] with which a render must
        fail, with the memory message unless another is given."""
        return []

    def failing_rows(self):
        return [(row[0], row[1], row[2] if len(row) > 2 else q.MEMORY_MESSAGE)
                for row in self.failing_values()]

    @classmethod
    def setUpClass(cls):
        cls.DEFAULTS = cls.F.values()
        cls.s = q.GimpSession(plugins=q.plugins(cls.F.exe), name=cls.F.label.lower(),
                              artifacts=q.Config.artifacts)
        cls.s.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    def render(self, img, drawable, values=None, run_mode=q.RUN_NONINTERACTIVE):
        values = self.DEFAULTS if values is None else values
        return q.run_case(self.s, self.F.proc, [run_mode, img, drawable] + list(values),
                          watch=[drawable])

    # -- registration ------------------------------------------------------
    def test_registration(self):
        s, F = self.s, self.F
        self.assertTrue(s.proc_exists(F.pdb_name))
        info = s.proc_info(F.proc)
        self.assertEqual((info["num_args"], info["num_values"], info["proc_type"]),
                         (F.n_args, 0, 1))
        self.assertEqual(info["date"], "2005")
        check_descriptions(self, s, F, info)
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
        s, F = self.s, self.F
        scale, offset = F.default_shading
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
                inside = box_pixels(x1, y1, x2 - x1, y2 - y1)
                self.assertLessEqual(out.changed[layer], inside, "pixels outside the selection changed")
                self.assertGreater(len(out.changed[layer]), 0.9 * len(inside))
                after = s.read_pixels(layer)
                if ch == 4:
                    self.assertEqual(after.channel_changed(src, 3), set(), "alpha changed")
                box = region(src, x1, y1, x2 - x1, y2 - y1)
                mean = mean_brightness(box)
                allowed = [{shade(p, c, scale, offset, mean) for c in DEFAULT_PALETTE} for p in box]
                got = [p[:3] for p in region(after, x1, y1, x2 - x1, y2 - y1)]
                bad = [i for i, (g, a) in enumerate(zip(got, allowed)) if g not in a]
                self.assertEqual(bad, [], "pixels that are no shaded palette colour")
                background = [shade(p, DEFAULT_PALETTE[0], scale, offset, mean) for p in box]
                self.assertNotEqual(got, background, "no shape was painted")
                # The render is undoable: undo stays enabled and the image is
                # dirty again.  (The PDB cannot count undo steps.)
                self.assertEqual(s.pdb("gimp-image-undo-is-enabled", img)[0], 1)
                self.assertEqual(s.pdb("gimp-image-is-dirty", img)[0], 1)
                s.delete_image(img)

    def test_flat_renders_are_exact(self):
        """A 10 x 10 selection asks for no shapes: the region becomes the
        background colour shaded over the source, to the bit."""
        s, F = self.s, self.F
        src = noise(16, 16, 3, seed=5)
        rows = [
            # label, run mode, record values, expected colour, scale, offset
            ("defaults", q.RUN_NONINTERACTIVE, self.DEFAULTS, DEFAULT_PALETTE[0])
            + F.default_shading,
            ("scale and offset", q.RUN_NONINTERACTIVE,
             F.values(palette=((200, 10, 90),) + DEFAULT_PALETTE[1:], bright_scale=0.5,
                      bright_offset=0.1), (200, 10, 90), 0.5, 0.1),
            ("negative offset, strong scale", q.RUN_NONINTERACTIVE,
             F.values(palette=((30, 240, 128),) + DEFAULT_PALETTE[1:], bright_scale=3.0,
                      bright_offset=-0.2), (30, 240, 128), 3.0, -0.2),
            ("low eight bits, scale 0", q.RUN_NONINTERACTIVE,
             F.values(palette=((300, -1, 256),) + DEFAULT_PALETTE[1:], bright_scale=0.0,
                      bright_offset=0.0),
             (44, 255, 0), 0.0, 0.0),
            ("run mode 3 uses the defaults", 3,
             F.values(palette=((1, 2, 3),) * 4), DEFAULT_PALETTE[0]) + F.default_shading,
        ]
        for row in rows + self.extra_flat_rows():
            label, mode, values, colour, scale, offset = row[:6]
            box = row[6] if len(row) > 6 else self.FLAT_BOX
            with self.subTest(label):
                img, layer = s.image_from_pixels(src)
                s.select_rect(img, *box)
                out = self.render(img, layer, values, run_mode=mode)
                q.check_outcome(self, s, out, q.Expect("success"), label)
                self.assertLessEqual(out.changed[layer], box_pixels(*box))
                assert_flat_render(self, src, s.read_pixels(layer), box,
                                   colour, scale, offset, label)
                s.delete_image(img)

    # -- refused calls -------------------------------------------------------
    def test_refused_calls_change_nothing(self):
        """Wrong argument counts, drawables of fewer than three bytes per
        pixel, a selection that misses the layer and the filter's own
        failing settings: an error status, the drawable untouched, GIMP
        still answering."""
        s, F = self.s, self.F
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

        n = F.n_args
        std = [q.RUN_NONINTERACTIVE, img, layer]
        full = std + self.DEFAULTS
        calling = q.Expect("calling-error", changes=False)
        refused = q.Expect("execution-error", changes=False)
        failed = q.Expect("execution-error", message=q.MEMORY_MESSAGE, changes=False)
        rows = [
            # label, types, arguments, watched drawable, expectation
            ("%d arguments" % (n - 1), F.types[:-1], full[:-1], layer, calling),
            ("%d arguments" % (n + 1), F.types + "i", full + [0], layer, calling),
            ("2 arguments", "iI", std[:2], layer, calling),
            ("1 argument", "i", std[:1], layer, calling),
            ("no arguments", "", [], layer, calling),
            ("grey layer", F.types, [1, grey_img, grey] + self.DEFAULTS, grey, refused),
            ("indexed image", F.types, [1, idx_img, idx] + self.DEFAULTS, idx, refused),
            ("channel", F.types, [1, img, chan] + self.DEFAULTS, chan, refused),
            ("layer mask", F.types, [1, rgba_img, mask] + self.DEFAULTS, mask, refused),
            ("selection outside the layer", F.types, [1, off_img, off] + self.DEFAULTS, off, failed),
        ]
        rows += [(label, F.types, std + values, layer,
                  q.Expect("execution-error", message=message, changes=False))
                 for label, values, message in self.failing_rows()]
        for label, types, args, watched, expect in rows:
            with self.subTest(label):
                out = q.run_case(s, F.proc, args, types=types, watch=[watched])
                q.check_outcome(self, s, out, expect, label)
                if expect.status == "execution-error":
                    self.assertTrue(out.message, label + ": no error string")
                if expect.message:
                    self.assertIn(expect.message, out.stderr, "the message was not logged")
        # Through Script-Fu, the same failures read as an error with the string.
        failing = [(off_img, off, self.DEFAULTS, q.MEMORY_MESSAGE)]
        failing += [(img, layer, values, message) for _, values, message in self.failing_rows()]
        for image, drawable, values, message in failing:
            ok, text = s.eval(q.call_text(F.proc, q.RUN_NONINTERACTIVE, image, drawable, *values))
            self.assertEqual(q.classify(ok, text, F.proc), ("execution-error", message))
        for i in (img, grey_img, idx_img, rgba_img, off_img):
            s.delete_image(i)

    # -- stored settings and the palette ---------------------------------
    def test_last_values_use_the_stored_records(self):
        """Runs with last values in order, in one session: defaults while
        nothing is stored; a stored record; a palette with its flag set
        overrides its colours, one with the flag 0 or of the wrong size does
        not; wrong-sized settings records count as absent; non-interactive
        calls neither read nor store anything."""
        s, F = self.s, self.F
        self.assertIsNone(s.get_data(F.key), "settings stored by a non-interactive run")
        self.assertIsNone(s.get_data(F.ui_key))
        src = noise(14, 14, 3, seed=21)
        sc, so = self.STORED_SHADING
        self.assertNotEqual((q.f32(sc), q.f32(so)), tuple(map(q.f32, F.default_shading)),
                            "the stored shading must differ from the defaults")
        stored = F.values(palette=((200, 10, 90), (1, 1, 1), (2, 2, 2), (3, 3, 3)),
                          bright_scale=sc, bright_offset=so)
        palette = ((5, 250, 128), (9, 9, 9), (8, 8, 8), (7, 7, 7))
        dflt = F.default_shading
        steps = [
            # label, data-store writes, run mode, arguments, colour, scale, offset
            ("nothing stored", [], q.RUN_WITH_LAST_VALS, self.DEFAULTS, DEFAULT_PALETTE[0]) + dflt,
            ("stored settings", [(F.key, F.record(stored))], q.RUN_WITH_LAST_VALS, self.DEFAULTS,
             (200, 10, 90), sc, so),
            ("palette with flag 1", [(COLORS_KEY, palette_record(1, palette))],
             q.RUN_WITH_LAST_VALS, self.DEFAULTS, (5, 250, 128), sc, so),
            ("non-interactive ignores the palette", [], q.RUN_NONINTERACTIVE,
             F.values(palette=((60, 70, 80),) * 4, bright_scale=0.0, bright_offset=0.0),
             (60, 70, 80), 0.0, 0.0),
            ("last values after a non-interactive call", [], q.RUN_WITH_LAST_VALS, self.DEFAULTS,
             (5, 250, 128), sc, so),
            ("palette with flag 0", [(COLORS_KEY, palette_record(0, palette))],
             q.RUN_WITH_LAST_VALS, self.DEFAULTS, (200, 10, 90), sc, so),
            ("palette of 100 bytes", [(COLORS_KEY, palette_record(1, palette) + bytes(48))],
             q.RUN_WITH_LAST_VALS, self.DEFAULTS, (200, 10, 90), sc, so),
            ("palette of 48 bytes", [(COLORS_KEY, palette_record(1, palette)[:48])],
             q.RUN_WITH_LAST_VALS, self.DEFAULTS, (200, 10, 90), sc, so),
            ("palette of 4 bytes", [(COLORS_KEY, b"\x01\0\0\0")],
             q.RUN_WITH_LAST_VALS, self.DEFAULTS, (200, 10, 90), sc, so),
            ("settings of 4 bytes", [(F.key, F.record(stored)[:4])],
             q.RUN_WITH_LAST_VALS, self.DEFAULTS, DEFAULT_PALETTE[0]) + dflt,
            ("settings of 100 bytes", [(F.key, F.record(stored) + bytes(100 - F.record_size))],
             q.RUN_WITH_LAST_VALS, self.DEFAULTS, DEFAULT_PALETTE[0]) + dflt,
        ]
        for label, writes, mode, values, colour, scale, offset in steps:
            with self.subTest(label):
                for key, blob in writes:
                    s.set_data(key, blob)
                store = {k: s.get_data(k) for k in (F.key, F.ui_key, COLORS_KEY)}
                img, layer = s.image_from_pixels(src)
                s.select_rect(img, 2, 1, 10, 10)
                out = self.render(img, layer, values, run_mode=mode)
                q.check_outcome(self, s, out, q.Expect("success"), label)
                assert_flat_render(self, src, s.read_pixels(layer), (2, 1, 10, 10),
                                   colour, scale, offset, label)
                self.assertEqual({k: s.get_data(k) for k in store}, store,
                                 label + ": the run changed the data store")
                s.delete_image(img)


# ---------------------------------------------------------------------------
# The dialog.

def near(p, c, tolerance=3):
    return all(abs(a - b) <= tolerance for a, b in zip(p, c))


class FilterDialogDriver:
    """Keyboard and screen of one filter's dialog.  Tab moves from the
    preview toggle through slider and spin button of each row in turn, so
    the spin button of row r is 2 + 2r presses of Tab away."""

    def __init__(self, session, F):
        self.s, self.F, self.d = session, F, session.desktop

    def open(self, img, layer, settle=0.6):
        pending = self.s.eval_async(q.call_text(self.F.proc, q.RUN_INTERACTIVE, img, layer,
                                                *self.F.values()))
        wid = self.d.wait_window(self.F.title, alive=self.s.alive)
        time.sleep(settle)          # first preview render
        self.pos = 0
        return pending, wid

    def goto_spin(self, wid, row):
        target = 2 + 2 * row
        if target > self.pos:
            self.d.key(wid, *["Tab"] * (target - self.pos))
        elif target < self.pos:
            self.d.key(wid, *["shift+Tab"] * (self.pos - target))
        self.pos = target

    def set_entry(self, wid, row, text):
        """Replace the text of row's spin button (focus moves on by one)."""
        self.goto_spin(wid, row)
        self.d.set_spin(wid, text)
        self.pos += 1

    def press(self, wid, row, key):
        self.goto_spin(wid, row)
        self.d.key(wid, key)

    def finish(self, pending, wid, key):
        self.d.key(wid, key)
        ok, text = pending.result(60)
        self.d.wait_window(self.F.title, gone=True, timeout=10)
        return q.classify(ok, text, self.F.proc)


class DialogCases:
    """The dialog of filter `F` in a GIMP with its own Xvfb."""

    F = None
    STORED_OWN = {}     # own settings stored before the entries are stepped
    SPARSE = []         # [(row, text)]: a preview of mostly background
    DENSE = []          # [(row, text)]: a preview covered with the pattern
    SPARSE_MAX = 0.25   # share of pattern colours the sparse preview may show
    SPARSE_FACTOR = 0.5  # ... at most this share of the start's (None: no bound)
    DEFAULT_BYTES = {}  # {byte offset: bytes} of the stored defaults record

    @classmethod
    def setUpClass(cls):
        cls.DEFAULTS = cls.F.values()
        cls.s = q.GimpSession(plugins=q.plugins(cls.F.exe), display=True,
                              name=cls.F.label.lower() + "-dialog",
                              artifacts=q.Config.artifacts)
        cls.s.__enter__()
        cls.d = cls.s.desktop
        cls.ui = FilterDialogDriver(cls.s, cls.F)
        # A flat grey source: each pixel is exactly as bright as the mean, so
        # shading with offset 0 leaves every colour as it is and renders show
        # pure colours.
        cls.src = q.Pixels(160, 120, 3, bytes([128]) * (160 * 120 * 3))
        cls.box = (20, 20, 120, 80)

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    def new_image(self):
        img, layer = self.s.image_from_pixels(self.src)
        self.s.select_rect(img, *self.box)
        return img, layer

    def store(self):
        return {k: self.s.get_data(k) for k in (self.F.key, self.F.ui_key, COLORS_KEY)}

    def assert_rendered_selection(self, before, after):
        inside = box_pixels(*self.box)
        self.assertLessEqual(after.changed(before), inside)
        self.assertGreater(len(after.changed(before)), 0.9 * len(inside))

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
                pending, wid = self.ui.open(img, layer)
                self.ui.set_entry(wid, 0, "77")       # an edit that must be dropped
                self.assertEqual(self.ui.finish(pending, wid, key), ("cancel", None))
                self.assertEqual(s.read_pixels(layer), before)
                self.assertEqual(self.store(), before_store)
                self.assertNotIn("CRITICAL", s.stderr_since(mark))
                s.delete_image(img)

    def test_entries_start_at_the_stored_values(self):
        """Each spin button, stepped once with Up, moves its own field one
        step from the stored value; OK stores the record and the UI record
        (colours from the palette, which has its flag set) and renders."""
        s, F = self.s, self.F
        stored = F.values(palette=((11, 12, 13),) * 4, **self.STORED_OWN)
        palette = ((250, 20, 20), (20, 250, 20), (20, 20, 250), (240, 240, 0))
        s.set_data(F.key, F.record(stored))
        s.set_data(F.ui_key, b"\x00")            # of the wrong size: the default TRUE holds
        s.set_data(COLORS_KEY, palette_record(1, palette))
        img, layer = self.new_image()
        before = s.read_pixels(layer)
        mark = s.stderr_mark()
        pending, wid = self.ui.open(img, layer)
        for row in range(len(F.entries)):
            self.ui.press(wid, row, "Up")
        self.assertEqual(self.ui.finish(pending, wid, "alt+o"), ("success", None))
        got = s.get_data(F.key)
        self.assertEqual(len(got), F.record_size)
        self.assertEqual(s.get_data(F.ui_key), b"\x01\0\0\0")
        vals = F.unpack(got)
        for label, index in F.entries:
            want = stored[index] + F.step(index)
            if F.is_float(index):
                self.assertAlmostEqual(vals[index], want, places=5, msg=label)
            else:
                self.assertEqual(vals[index], want, label)
        self.assertEqual(palette_of(vals), palette)
        self.assert_rendered_selection(before, s.read_pixels(layer))
        self.assertNotIn("CRITICAL", s.stderr_since(mark))
        s.delete_image(img)

    def test_ok_with_defaults_stores_the_defaults(self):
        """With no settings of its own and no custom palette, the dialog
        opens on the defaults and OK stores them bit for bit; the UI record
        is read from its key and stored back under it."""
        s, F = self.s, self.F
        s.set_data(F.key, b"\x07")                      # of the wrong size: counts as absent
        s.set_data(F.ui_key, b"\0\0\0\0")               # FALSE: read, then stored again
        s.set_data(COLORS_KEY, palette_record(0, ((9, 9, 9),) * 4))     # flag 0: ignored
        img, layer = self.new_image()
        before = s.read_pixels(layer)
        mark = s.stderr_mark()
        pending, wid = self.ui.open(img, layer)
        self.assertEqual(self.ui.finish(pending, wid, "alt+o"), ("success", None))
        got = s.get_data(F.key)
        self.assertEqual(got, F.record(self.DEFAULTS))
        for offset, data in self.DEFAULT_BYTES.items():
            self.assertEqual(got[offset:offset + len(data)], data, "bytes at %d" % offset)
        self.assertEqual(s.get_data(F.ui_key), b"\0\0\0\0")
        self.assert_rendered_selection(before, s.read_pixels(layer))
        self.assertNotIn("CRITICAL", s.stderr_since(mark))
        s.delete_image(img)

    def test_preview_follows_the_entries(self):
        """Settings that ask for few shapes leave the preview mostly
        background; settings that ask for many cover it with the pattern
        colours.  OK then stores the last values."""
        s, F = self.s, self.F
        s.set_data(COLORS_KEY, palette_record(0, DEFAULT_PALETTE))
        s.set_data(F.key, F.record(F.values(bright_offset=0.0)))
        img, layer = self.new_image()
        mark = s.stderr_mark()
        pending, wid = self.ui.open(img, layer)
        shots = {}
        try:
            shots["start"] = self.d.screenshot(s.tmpfile(".png"), wid)
            for row, text in self.SPARSE:
                self.ui.set_entry(wid, row, text)
            time.sleep(0.5)
            shots["sparse"] = self.d.screenshot(s.tmpfile(".png"), wid)
            for row, text in self.DENSE:
                self.ui.set_entry(wid, row, text)
            time.sleep(0.8)
            path = os.path.join(q.Config.artifacts, F.label.lower() + "-dialog.png")
            shots["dense"] = self.d.screenshot(path, wid)
        finally:
            status = self.ui.finish(pending, wid, "alt+o")
        share = {k: self.pattern_share(v) for k, v in shots.items()}
        self.assertNotEqual(shots["sparse"].data, shots["start"].data, "the preview did not change")
        self.assertLessEqual(share["sparse"], self.SPARSE_MAX, share)
        if self.SPARSE_FACTOR is not None:
            self.assertLess(share["sparse"], share["start"] * self.SPARSE_FACTOR, share)
        # Shapes centred near the preview's edges are cut off there, so even
        # the densest settings leave some background at the rim.
        self.assertGreater(share["dense"], 0.8, share)
        self.assertGreater(share["dense"], share["start"], share)
        self.assertEqual(status, ("success", None))
        vals = F.unpack(s.get_data(F.key))
        for row, text in self.DENSE:
            self.assertEqual(vals[F.entries[row][1]], int(text), F.entries[row][0])
        self.assertNotIn("CRITICAL", s.stderr_since(mark))
        s.delete_image(img)
