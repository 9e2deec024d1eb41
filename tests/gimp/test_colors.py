#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The palette plug-in inside a real GIMP 2.10, and the palette's way into
the three filters.  One GIMP session per scenario, driven as a user would:
the dialogs under Xvfb with the keyboard, the swatches read from
screenshots."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qmgimp as q  # noqa: E402
from filtercases import (FilterDialogDriver, box_pixels, check_descriptions,  # noqa: E402
                         noise, region)
from qmfilters import (BLOB, COLORS, DEFAULT_PALETTE, GRASS,  # noqa: E402
                       MENU_PATH, PRESETS, SPRAWL, canonical, mean_brightness,
                       palette_of, palette_record, shade)

P = COLORS
TRUE_UI = b"\x01\0\0\0"


def palette_args(palette=DEFAULT_PALETTE):
    return [c for colour in palette for c in colour]


def rgb_rows(shot):
    """The screenshot's rows as lists of (r, g, b)."""
    c, stride = shot.channels, shot.width * shot.channels
    rows = []
    for y in range(shot.height):
        row = shot.data[y * stride:(y + 1) * stride]
        rows.append(list(zip(row[0::c], row[1::c], row[2::c])))
    return rows


def swatch_box(shot, colour, min_run=30, min_rows=10):
    """(x1, y1, x2, y2), inclusive, of the solid block of `colour` in a
    screenshot: the tallest stack of equal horizontal runs of at least
    `min_run` pixels.  Text and one-pixel lines never form one."""
    stacks = {}          # (x1, x2) -> [y1, y2] of the stack grown last
    best = None
    for y, row in enumerate(rgb_rows(shot)):
        x, w = 0, len(row)
        while x < w:
            if row[x] != colour:
                x += 1
                continue
            x1 = x
            while x < w and row[x] == colour:
                x += 1
            if x - x1 < min_run:
                continue
            key = (x1, x - 1)
            stack = stacks.get(key)
            if stack and stack[1] == y - 1:
                stack[1] = y
            else:
                stack = stacks[key] = [y, y]
            if best is None or stack[1] - stack[0] > best[3] - best[1]:
                best = (x1, stack[0], x - 1, stack[1])
    if best is None or best[3] - best[1] + 1 < min_rows:
        return None
    return best


def box_colours(shot, box):
    x1, y1, x2, y2 = box
    return {shot.pixel(x, y)[:3] for y in range(y1, y2 + 1) for x in range(x1, x2 + 1)}


def box_area(box):
    return (box[2] - box[0] + 1) * (box[3] - box[1] + 1)


class PaletteDialogDriver:
    """Keyboard and screen of the palette dialog.  It opens with the focus
    on the first slider; Tab then moves through slider and spin button of
    each row and then the group's colour button, group after group, and
    last through the buttons of the Palettes row."""

    STOPS_PER_GROUP = 7

    def __init__(self, session):
        self.s, self.d = session, session.desktop

    def open(self, img, layer):
        pending = self.s.eval_async(q.call_text(P.proc, q.RUN_INTERACTIVE, img, layer,
                                                *palette_args()))
        wid = self.d.wait_window(P.title, alive=self.s.alive)
        time.sleep(0.4)
        self.pos = 0
        return pending, wid

    def set_channel(self, wid, group, channel, value):
        """Type the text `value` into the spin button of `channel` (0 red, 1 green,
        2 blue) of `group` (0 background .. 3 colour 3)."""
        self.goto(wid, self.STOPS_PER_GROUP * group + 2 * channel + 1)
        self.d.set_spin(wid, value)
        self.pos += 1

    def press(self, wid, group, channel, key):
        self.goto(wid, self.STOPS_PER_GROUP * group + 2 * channel + 1)
        self.d.key(wid, key)

    def choose_preset(self, wid, name):
        self.goto(wid, self.STOPS_PER_GROUP * 4 + list(PRESETS).index(name))
        self.d.key(wid, "space")

    def pick_in_color_dialog(self, wid, group, title, hex_value):
        """Open the group's colour button's dialog (titled `title`), type
        `hex_value` into its hex entry and accept it."""
        self.goto(wid, self.STOPS_PER_GROUP * group + 6)
        self.d.key(wid, "space")
        picker = self.d.wait_window(title, alive=self.s.alive)
        time.sleep(0.3)
        self.d.key(picker, "alt+n", "ctrl+a")
        self.d.type(picker, hex_value)
        self.d.key(picker, "Return")
        time.sleep(0.3)
        self.d.key(picker, "alt+o")
        self.d.wait_window(title, gone=True, timeout=10)

    def goto(self, wid, target):
        if target > self.pos:
            self.d.key(wid, *["Tab"] * (target - self.pos))
        elif target < self.pos:
            self.d.key(wid, *["shift+Tab"] * (self.pos - target))
        self.pos = target

    def swatches(self, wid, palette, path=None):
        """Screenshot of the dialog and the boxes of the four swatches
        showing `palette`, top to bottom in one column."""
        shot = self.d.screenshot(path or self.s.tmpfile(".png"), wid)
        boxes = [swatch_box(shot, c) for c in palette]
        return shot, boxes

    def finish(self, pending, wid, key):
        self.d.key(wid, key)
        ok, text = pending.result(60)
        self.d.wait_window(P.title, gone=True, timeout=10)
        return q.classify(ok, text, P.proc)


class ColorsCalls(unittest.TestCase):
    """Registration and the calls without a dialog: none changes the store
    or the image."""

    @classmethod
    def setUpClass(cls):
        cls.s = q.GimpSession(plugins=q.plugins(P.exe), name="colors",
                              artifacts=q.Config.artifacts)
        cls.s.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    def test_registration(self):
        s = self.s
        self.assertTrue(s.proc_exists(P.pdb_name))
        info = s.proc_info(P.proc)
        self.assertEqual((info["num_args"], info["num_values"], info["proc_type"]), (15, 0, 1))
        self.assertEqual(info["date"], "2005")
        check_descriptions(self, s, P, info, paints=False)
        self.assertEqual(s.proc_args(P.proc), [(t, canonical(n), d) for t, n, d in P.args])
        menu, types, _ = s.plugin_entries(P.label)[P.proc]
        self.assertEqual(menu.replace("//", "/"), MENU_PATH + P.label)
        self.assertEqual(types, "RGB*")

    def test_calls_without_a_dialog_change_nothing(self):
        """15 arguments non-interactively, last values and an unknown run
        mode succeed; 14, 16 or fewer than three arguments are a calling
        error.  Before and after a palette is stored, neither the data store
        nor the layer changes."""
        s = self.s
        img, layer = s.image_from_pixels(noise(12, 12, 3, seed=31))
        other = palette_args(((1, 2, 3), (4, 5, 6), (7, 8, 9), (10, 11, 12)))
        std = [q.RUN_NONINTERACTIVE, img, layer]
        ok = q.Expect("success", changes=False)
        calling = q.Expect("calling-error", changes=False)
        rows = [
            # label, types (None: through Script-Fu), arguments, expectation
            ("15 arguments", None, std + other, ok),
            ("last values", None, [q.RUN_WITH_LAST_VALS, img, layer] + other, ok),
            ("run mode 3", None, [3, img, layer] + other, ok),
            ("14 arguments", P.types[:-1], (std + other)[:-1], calling),
            ("16 arguments", P.types + "i", std + other + [5], calling),
            ("2 arguments", "iI", std[:2], calling),
            ("no arguments", "", [], calling),
        ]
        has_caller = s.has_helper()
        stored = palette_record(1, ((200, 100, 50), (1, 1, 1), (2, 2, 2), (3, 3, 3)))
        for phase in ("nothing stored", "palette stored"):
            if phase == "palette stored":
                s.set_data(P.key, stored)
                s.set_data(P.ui_key, b"\0\0\0\0")
            for label, types, args, expect in rows:
                if types is not None and not has_caller:
                    continue
                with self.subTest(phase=phase, call=label):
                    before = {k: s.get_data(k) for k in (P.key, P.ui_key)}
                    out = q.run_case(s, P.proc, args, types=types, watch=[layer])
                    q.check_outcome(self, s, out, expect, label)
                    self.assertEqual({k: s.get_data(k) for k in before}, before,
                                     label + ": the data store changed")
        self.assertEqual(s.get_data(P.key), stored)
        s.delete_image(img)


class ColorsDialogSession(unittest.TestCase):
    """Base of the scenarios with dialogs: one GIMP and one Xvfb each."""

    PLUGINS = (P.exe,)

    @classmethod
    def setUpClass(cls):
        cls.s = q.GimpSession(plugins=q.plugins(*cls.PLUGINS), display=True,
                              name=cls.NAME, artifacts=q.Config.artifacts)
        cls.s.__enter__()
        cls.d = cls.s.desktop
        cls.ui = PaletteDialogDriver(cls.s)

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    def store(self):
        return {k: self.s.get_data(k) for k in (P.key, P.ui_key)}

    def assert_swatches(self, boxes, palette, label):
        self.assertNotIn(None, boxes, label + ": swatches not found in %s" % (palette,))
        xs = {(b[0], b[2]) for b in boxes}
        self.assertEqual(len(xs), 1, label + ": swatches not in one column")
        ys = [b[1] for b in boxes]
        self.assertEqual(ys, sorted(ys), label + ": swatches out of order")
        for b in boxes:
            self.assertGreaterEqual((b[2] - b[0] + 1, b[3] - b[1] + 1), (36, 16),
                                    label + ": swatch smaller than 40 x 20 less its frame")


# The palette the user chooses in the flow below: Color 2 first becomes pure
# red, then every other group changes too.  A typed value beyond 255 is held
# at 255 (the spin buttons take digits only, so no fractions can be typed).
EDITS = [(2, 0, "255"), (2, 1, "0"),                  # Color 2: 51/102/0 -> 255/0/0
         (0, 0, "20"), (0, 1, "200"), (0, 2, "300"),  # background, blue held at 255
         (1, 2, "7"),                                 # Color 1 blue
         (3, 1, "99")]                                # Color 3 green
CHOSEN = ((20, 200, 255), (153, 153, 7), (255, 0, 0), (0, 99, 0))
# The second dialog steps Color 3 green once more.
ACCEPTED = CHOSEN[:3] + ((0, 100, 0),)
RED = (255, 0, 0)


class PaletteFlow(ColorsDialogSession):
    """From a fresh GIMP: choose a palette, reopen the dialog, cancel one,
    then paint with each filter, with last values and through its dialog."""

    NAME = "colors-flow"
    PLUGINS = (P.exe, GRASS.exe, SPRAWL.exe, BLOB.exe)

    def test_palette_reaches_every_filter(self):
        s, ui = self.s, self.ui
        art = q.Config.artifacts
        img, layer = s.new_image(32, 32, "RGB", fill=(128, 128, 128))
        before_pixels = s.read_pixels(layer)
        self.assertEqual(self.store(), {P.key: None, P.ui_key: None})

        # 1. The first dialog opens on the defaults; the swatch follows its
        #    sliders: Color 2 at 255, 0, 0 turns only the third swatch red.
        pending, wid = ui.open(img, layer)
        try:
            shot, boxes = ui.swatches(wid, DEFAULT_PALETTE)
            self.assert_swatches(boxes, DEFAULT_PALETTE, "first dialog")
            for group, channel, value in EDITS[:2]:
                ui.set_channel(wid, group, channel, value)
            time.sleep(0.2)
            red_shot = self.d.screenshot(os.path.join(art, "colors-swatch-red.png"), wid)
            for i, (box, colour) in enumerate(zip(boxes, DEFAULT_PALETTE)):
                want = {RED} if i == 2 else {colour}
                self.assertEqual(box_colours(red_shot, box), want, "swatch %d" % i)
            # Pure red nowhere else but in the third group's colour button,
            # which follows its sliders, right of the swatch.
            x1, y1, x2, y2 = boxes[2]
            reds = [(x, y) for y, row in enumerate(rgb_rows(red_shot))
                    for x, p in enumerate(row) if p == RED
                    and not (x1 <= x <= x2 and y1 <= y <= y2)]
            self.assertTrue(reds, "the third colour button did not follow its sliders")
            self.assertTrue(all(x > x2 and y1 <= y <= y2 for x, y in reds),
                            "pure red outside the third group's swatch and colour button")
            for group, channel, value in EDITS[2:]:
                ui.set_channel(wid, group, channel, value)
        finally:
            status = ui.finish(pending, wid, "alt+o")
        self.assertEqual(status, ("success", None))
        got = s.get_data(P.key)
        self.assertEqual(len(got), 52)
        self.assertEqual(got[:4], b"\x01\0\0\0", "flag")
        self.assertEqual(got, palette_record(1, CHOSEN))
        self.assertEqual(s.get_data(P.ui_key), TRUE_UI)

        # 2. The second dialog opens on the palette accepted last, swatches
        #    and sliders: Up on Color 3 green steps 99 to 100.
        pending, wid = ui.open(img, layer)
        try:
            shot, again = ui.swatches(wid, CHOSEN, os.path.join(art, "colors-dialog.png"))
            self.assertEqual(again, boxes, "swatches of the second dialog")
            ui.press(wid, 3, 1, "Up")
        finally:
            status = ui.finish(pending, wid, "alt+o")
        self.assertEqual(status, ("success", None))
        self.assertEqual(s.get_data(P.key), palette_record(1, ACCEPTED))

        # 3. A cancelled dialog leaves the store as it was, edits and all.
        for key in ("alt+c", "Escape"):
            before = self.store()
            pending, wid = ui.open(img, layer)
            ui.set_channel(wid, 0, 0, "1")
            self.assertEqual(ui.finish(pending, wid, key), ("cancel", None), key)
            self.assertEqual(self.store(), before, key)
        self.assertEqual(s.read_pixels(layer), before_pixels, "the palette plug-in painted")
        s.delete_image(img)

        # 4. Every filter paints with the palette.
        for F in (GRASS, SPRAWL, BLOB):
            with self.subTest(F.label):
                self.paint_with_the_palette(F)

    def paint_with_the_palette(self, F):
        s = self.s
        bg = ACCEPTED[0]
        src = noise(16, 16, 3, seed=41)
        box = (3, 4, 10, 10)                 # asks every filter for no shapes

        def last_values():
            img, layer = s.image_from_pixels(src)
            s.select_rect(img, *box)
            out = q.run_case(s, F.proc, [q.RUN_WITH_LAST_VALS, img, layer] + F.values(),
                             watch=[layer])
            q.check_outcome(self, s, out, q.Expect("success"), F.label)
            got = [p[:3] for p in region(s.read_pixels(layer), *box)]
            s.delete_image(img)
            return got

        # With no settings of its own: the palette's background, shaded.
        self.assertIsNone(s.get_data(F.key))
        px = region(src, *box)
        mean = mean_brightness(px)
        self.assertEqual(last_values(), [shade(p, bg, *F.default_shading, mean) for p in px],
                         "last values, own defaults")
        # Settings of its own with other colours and no shading: exactly
        # the palette's background.
        own = F.values(palette=((1, 2, 3),) * 4, bright_scale=0.0, bright_offset=0.0)
        s.set_data(F.key, F.record(own))
        self.assertEqual(last_values(), [bg] * 100, "last values, scale 0 and offset 0")

        # Through the dialog, over a selection that asks for many shapes:
        # every pixel is one of the palette's colours, exactly, and OK
        # stores the palette in the filter's own record.
        src2 = noise(160, 120, 3, seed=42)
        img, layer = s.image_from_pixels(src2)
        sel = (20, 20, 120, 80)
        s.select_rect(img, *sel)
        driver = FilterDialogDriver(s, F)
        pending, wid = driver.open(img, layer, settle=0.8)
        try:
            self.d.screenshot(os.path.join(q.Config.artifacts,
                                           "colors-%s-dialog.png" % F.label.lower()), wid)
        finally:
            status = driver.finish(pending, wid, "alt+o")
        self.assertEqual(status, ("success", None))
        after = s.read_pixels(layer)
        self.assertLessEqual(after.changed(src2), box_pixels(*sel))
        colours = {p[:3] for p in region(after, *sel)}
        self.assertLessEqual(colours, set(ACCEPTED), "colours other than the palette's")
        self.assertIn(bg, colours)
        self.assertTrue(colours & set(ACCEPTED[1:]), "no pattern colour painted")
        vals = F.unpack(s.get_data(F.key))
        self.assertEqual(palette_of(vals), ACCEPTED)
        self.assertEqual(vals[:-12], own[:-12], "own settings changed")
        self.assertEqual(s.get_data(F.ui_key), TRUE_UI)
        s.delete_image(img)


class PaletteControls(ColorsDialogSession):
    """The colour buttons and the named palettes: a colour typed into a
    colour button's dialog moves its sliders; a named palette sets all four
    groups; OK stores them as the sliders would, Cancel nothing; and the
    filters' dialogs show the palette they paint with."""

    NAME = "colors-controls"
    PLUGINS = (P.exe, BLOB.exe)

    def filter_dialog_shows(self, palette, shot_name):
        s = self.s
        img, layer = s.new_image(64, 48, "RGB", fill=(128, 128, 128))
        driver = FilterDialogDriver(s, BLOB)
        pending, wid = driver.open(img, layer)
        try:
            shot = self.d.screenshot(os.path.join(q.Config.artifacts, shot_name), wid)
        finally:
            self.assertEqual(driver.finish(pending, wid, "Escape"), ("cancel", None))
        s.delete_image(img)
        boxes = [swatch_box(shot, c, min_run=12, min_rows=12) for c in palette]
        self.assertNotIn(None, boxes, "the Blob dialog does not show %s" % (palette,))
        self.assertEqual(len({(b[1], b[3]) for b in boxes}), 1, "palette swatches not in a row")

    def test_colour_buttons_and_named_palettes(self):
        s, ui = self.s, self.ui
        art = q.Config.artifacts
        img, layer = s.new_image(16, 16, "RGB")
        orange = (255, 128, 0)
        chosen = (DEFAULT_PALETTE[0], orange) + DEFAULT_PALETTE[2:]

        # A colour typed into Color 1's colour dialog moves its sliders and
        # its swatch; OK stores it.
        pending, wid = ui.open(img, layer)
        try:
            self.d.screenshot(os.path.join(art, "colors-dialog-buttons-presets.png"), wid)
            ui.pick_in_color_dialog(wid, 1, "Color 1", "ff8000")
            _, boxes = ui.swatches(wid, chosen)
            self.assert_swatches(boxes, chosen, "after the colour dialog")
        finally:
            status = ui.finish(pending, wid, "alt+o")
        self.assertEqual(status, ("success", None))
        self.assertEqual(s.get_data(P.key), palette_record(1, chosen))
        self.filter_dialog_shows(chosen, "colors-blob-dialog-custom-palette.png")

        # A named palette sets all four groups; OK stores it.
        pending, wid = ui.open(img, layer)
        try:
            ui.choose_preset(wid, "Desert")
            _, boxes = ui.swatches(wid, PRESETS["Desert"],
                                   os.path.join(art, "colors-dialog-desert.png"))
            self.assert_swatches(boxes, PRESETS["Desert"], "Desert")
        finally:
            status = ui.finish(pending, wid, "alt+o")
        self.assertEqual(status, ("success", None))
        self.assertEqual(s.get_data(P.key), palette_record(1, PRESETS["Desert"]))
        self.filter_dialog_shows(PRESETS["Desert"], "colors-blob-dialog-desert.png")

        # Cancel after a palette and a colour dialog stores nothing.
        for key in ("alt+c", "Escape"):
            before = self.store()
            pending, wid = ui.open(img, layer)
            ui.choose_preset(wid, "Night")
            ui.pick_in_color_dialog(wid, 0, "Back Ground Color", "00ff00")
            self.assertEqual(ui.finish(pending, wid, key), ("cancel", None), key)
            self.assertEqual(self.store(), before, key)

        # Every named palette, each with its own colours.
        for name, palette in PRESETS.items():
            with self.subTest(name):
                pending, wid = ui.open(img, layer)
                try:
                    ui.choose_preset(wid, name)
                    _, boxes = ui.swatches(wid, palette)
                finally:
                    status = ui.finish(pending, wid, "alt+o")
                self.assert_swatches(boxes, palette, name)
                self.assertEqual(s.get_data(P.key), palette_record(1, palette))
        s.delete_image(img)


def stripes(width, height, colours):
    """Vertical stripes of four colours repeating every ten columns, 4, 3, 2
    and 1 columns wide: the colours' shares are 40, 30, 20 and 10 %."""
    column = [c for c, n in zip(colours, (4, 3, 2, 1)) for _ in range(n)]
    row = b"".join(bytes(column[x % 10]) for x in range(width))
    return row * height


# Most common first, then the pattern colours from the lightest to the
# darkest: the order in which From Image sets the four groups.
MEADOW = ((60, 90, 30), (200, 190, 150), (120, 80, 40), (20, 30, 10))
HARBOUR = ((30, 60, 120), (240, 240, 200), (150, 40, 40), (10, 10, 40))


class FromImage(ColorsDialogSession):
    """From Image sets the four groups from the layer the plug-in was
    started on, or from its selection; OK stores them as the sliders would,
    Cancel nothing."""

    NAME = "colors-from-image"

    def take_from_image(self, img, layer, palette, key, shot_name):
        ui = self.ui
        pending, wid = ui.open(img, layer)
        try:
            self.d.key(wid, "alt+i")
            # A large layer takes a moment to read, longer on a busy machine.
            deadline = time.monotonic() + 15
            while True:
                time.sleep(0.3)
                _, boxes = ui.swatches(wid, palette,
                                       os.path.join(q.Config.artifacts, shot_name))
                if None not in boxes or time.monotonic() > deadline:
                    break
            self.assert_swatches(boxes, palette, shot_name)
        finally:
            status = ui.finish(pending, wid, key)
        return status

    def test_from_image_whole_layer_and_selection(self):
        s = self.s
        img, layer = s.image_from_pixels(q.Pixels(60, 40, 3, stripes(60, 40, MEADOW)))
        self.assertEqual(self.take_from_image(img, layer, MEADOW, "alt+o",
                                              "colors-from-image.png"), ("success", None))
        self.assertEqual(s.get_data(P.key), palette_record(1, MEADOW))
        s.delete_image(img)

        # A photo-sized layer, read on a grid of every other pixel: bands of
        # 400, 300, 200 and 100 rows keep their shares there.
        rows = b"".join(bytes(c) * 1200 * n for c, n in zip(HARBOUR, (400, 300, 200, 100)))
        img, layer = s.image_from_pixels(q.Pixels(1200, 1000, 3, rows))
        self.assertEqual(self.take_from_image(img, layer, HARBOUR, "alt+o",
                                              "colors-from-image-large.png"), ("success", None))
        self.assertEqual(s.get_data(P.key), palette_record(1, HARBOUR))
        s.delete_image(img)

        # A layer moved within its image, its top half one scene and its
        # bottom half another, with the bottom half selected: the colours
        # are those around the selection, the top half's (the white of the
        # image beyond the layer is no part of it).
        img, _ = s.new_image(90, 70, "RGB", fill=(255, 255, 255))
        pix = q.Pixels(60, 40, 3, stripes(60, 20, MEADOW) + stripes(60, 20, HARBOUR))
        layer = s.add_layer_from_pixels(img, pix, x=20, y=10)
        s.select_rect(img, 20, 30, 60, 20)
        self.assertEqual(self.take_from_image(img, layer, MEADOW, "alt+o",
                                              "colors-from-image-selection.png"),
                         ("success", None))
        self.assertEqual(s.get_data(P.key), palette_record(1, MEADOW))

        # Cancel after From Image stores nothing.
        s.select_rect(img, 20, 10, 60, 20)
        before = self.store()
        self.assertEqual(self.take_from_image(img, layer, HARBOUR, "Escape",
                                              "colors-from-image-cancelled.png"),
                         ("cancel", None))
        self.assertEqual(self.store(), before)
        s.delete_image(img)


class ForeignRecords(ColorsDialogSession):
    """Nothing stored, then records of the wrong size under the palette's
    key: the dialog opens on the defaults every time."""

    NAME = "colors-foreign"

    def test_wrong_sized_records_are_ignored(self):
        s, ui = self.s, self.ui
        img, layer = s.new_image(16, 16, "RGB")
        other = palette_record(1, ((10, 20, 30), (40, 50, 60), (70, 80, 90), (100, 110, 120)))
        steps = [
            # label, record stored first (None: nothing), key, expected store after
            ("nothing stored", None, "Escape", {P.key: None, P.ui_key: None}),
            ("100 bytes", other + bytes(48), "alt+o",
             {P.key: palette_record(1, DEFAULT_PALETTE), P.ui_key: TRUE_UI}),
            ("48 bytes", other[:48], "alt+c", {P.key: other[:48], P.ui_key: TRUE_UI}),
        ]
        for label, record, key, want in steps:
            with self.subTest(label):
                if record is not None:
                    s.set_data(P.key, record)
                pending, wid = ui.open(img, layer)
                try:
                    _, boxes = ui.swatches(wid, DEFAULT_PALETTE)
                finally:
                    status = ui.finish(pending, wid, key)
                self.assert_swatches(boxes, DEFAULT_PALETTE, label)
                self.assertEqual(status[0], "success" if key == "alt+o" else "cancel")
                self.assertEqual(self.store(), want)
        s.delete_image(img)


if __name__ == "__main__":
    q.main()
