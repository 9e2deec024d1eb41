#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Hostile calls of the four procedures in one real GIMP: every value a
script can send (integers at their limits, floats beyond single precision,
NaN and infinities through the data store, colour channels beyond a byte,
drawables that are not RGB layers, odd selections and layer shapes).  Each
row gives its arguments, the status it must end in, whether the drawable
may change, and GIMP must still answer afterwards.

Run with a sanitized build's plug-ins (see scripts/hardening.sh) the same
table shows memory errors and undefined behaviour as plug-in crashes."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile import (ALL, BLOB, COLORS, COLORS_KEY, DEFAULT_PALETTE, FILTERS,  # noqa: E402
                     FLAT_BOX, G_MAXINT, G_MININT, GRASS, SPRAWL, box_cells,
                     flat_render, low8, make_fixtures, narrow, q, region)

NAN, INF = float("nan"), float("inf")
# "Bounded": every row, also under sanitizers, in seconds (more under
# valgrind, see memcheck.py).
ROW_SECONDS = float(os.environ.get("QUILLMOOR_HOSTILE_ROW_SECONDS", 30))

SUCCESS = q.Expect("success", changes=True)
UNCHANGED = q.Expect("success", changes=False)
CALLING = q.Expect("calling-error", changes=False)
REFUSED = q.Expect("execution-error", changes=False)
FAILED = q.Expect("execution-error", message=q.MEMORY_MESSAGE, changes=False)
# Drawables GIMP lets no plug-in change: refused before a pixel is read.
UNPAINTABLE = {
    "layer group": q.Expect("execution-error", changes=False, message=(
        "Quillmoor filters cannot paint on a layer group; choose one of its layers.")),
    "locked layer": q.Expect("execution-error", changes=False, message=(
        "Quillmoor filters cannot paint on locked pixels: unlock the layer, or the "
        "group it is in.")),
}
UNPAINTABLE["layer in a locked group"] = UNPAINTABLE["locked layer"]
# A blob size below 1: refused with its cause before anything is allocated.
NO_STAMP = q.Expect("execution-error", message=q.SIZE_MESSAGE, changes=False)


class Row:
    """One hostile call.  fields: record values by name (own settings, or
    bg/c1/c2/c3 colour triples); args: the whole argument list after the
    drawable instead; store: data-store writes before the call; raw: call
    through the test caller with exactly `types`; check(tc, row, before,
    after, values): further assertions on the drawable's pixels."""

    def __init__(self, label, expect, fixture="plain", mode=q.RUN_NONINTERACTIVE,
                 store=(), raw=False, types=None, args=None, drawable=None,
                 check=None, **fields):
        self.label, self.expect, self.fixture, self.mode = label, expect, fixture, mode
        self.store, self.raw, self.types, self.args = store, raw, types, args
        self.drawable, self.check, self.fields = drawable, check, fields


def record_values(P, fields):
    palette = list(DEFAULT_PALETTE)
    own = {}
    for k, v in fields.items():
        if k in ("bg", "c1", "c2", "c3"):
            palette[("bg", "c1", "c2", "c3").index(k)] = v
        else:
            own[k] = v
    return P.values(palette=palette, **own)


# -- checks on the pixels -----------------------------------------------------

def exact_flat(colour=None, shading=None):
    """The box is the background (the record's, or `colour`) shaded to the
    bit with the record's scale and offset (or `shading`)."""
    def check(tc, P, row, fx, before, after, values):
        bg = colour or tuple(low8(c) for c in values[-12:-9])
        scale, offset = shading or P.shading(values)
        want = flat_render(region(before, fx.box), bg, scale, offset)
        got = [p[:3] for p in region(after, fx.box)]
        tc.assertEqual(got, want, "%s: not the flat render of %r, %r, %r"
                       % (row.label, bg, scale, offset))
    return check


def low_bytes_only(tc, P, row, fx, before, after, values):
    """With shading off, only the low eight bits of the four colours."""
    allowed = {tuple(low8(c) for c in values[-12 + 3 * k:-9 + 3 * k or None])
               for k in range(4)}
    got = {p[:3] for p in region(after, fx.box)}
    tc.assertLessEqual(got, allowed, row.label)
    tc.assertGreater(len(got), 1, row.label + ": no pattern painted")


def inside_box_only(tc, P, row, fx, before, after, values):
    changed = after.changed(before)
    tc.assertLessEqual(changed, box_cells(fx.box), row.label + ": changed outside")
    tc.assertGreater(len(changed), 0.9 * len(box_cells(fx.box)), row.label)


def alpha_kept(tc, P, row, fx, before, after, values):
    tc.assertEqual(after.channel_changed(before, 3), set(), row.label + ": alpha changed")


# -- the rows -----------------------------------------------------------------

DENSITY = {GRASS.key: "grass_density", SPRAWL.key: "density_of_sprawls",
           BLOB.key: "density_of_blobs"}


def common_rows(P):
    """Rows every camouflage filter shares."""
    flat = exact_flat()
    rows = []
    # Floats as a script can send them.  GIMP itself refuses NaN and the
    # infinities as out of range before the plug-in runs; beyond single
    # precision a double becomes the float infinity of its sign.
    for field in ("bright_scale", "bright_offset"):
        for v in (NAN, INF, -INF):
            rows.append(Row("%s %r through the PDB" % (field, v), CALLING, "flat", **{field: v}))
        for v in (1e30, -1e30, 1e300, -1e300, 1e-45):
            rows.append(Row("%s %r" % (field, v), SUCCESS, "flat", check=flat, **{field: v}))
        # The data store is the way NaN and infinities reach a render.
        for v in (NAN, INF, -INF, 1e30):
            rows.append(Row("stored %s %r, last values" % (field, v), SUCCESS, "flat",
                            mode=q.RUN_WITH_LAST_VALS, check=flat,
                            store=[(P.key, {field: v})], **{field: v}))
    rows += [
        Row("scale NaN and offset infinite, stored", SUCCESS, "flat", mode=q.RUN_WITH_LAST_VALS,
            check=flat, store=[(P.key, {"bright_scale": NAN, "bright_offset": INF})],
            bright_scale=NAN, bright_offset=INF),
        # Colour channels: the low eight bits.
        Row("background -1, 256, 300", SUCCESS, "flat", check=flat, bright_scale=0.0,
            bg=(-1, 256, 300)),
        Row("background G_MAXINT, G_MININT, 511", SUCCESS, "flat", check=flat,
            bright_scale=0.0, bg=(G_MAXINT, G_MININT, 511)),
        Row("pattern colours beyond a byte", SUCCESS, "plain", check=low_bytes_only,
            bright_scale=0.0, bright_offset=0.0, bg=(300, -1, 256),
            c1=(G_MAXINT, 256 + 7, -256), c2=(-1, -2, -3), c3=(G_MININT + 9, 1000, 65535),
            **{DENSITY[P.key]: 400}),
        # Run modes other than the three.
        *[Row("run mode %d renders the defaults" % m, SUCCESS, "flat", mode=m,
              check=exact_flat(DEFAULT_PALETTE[0], P.shading(P.values())),
              bg=(1, 2, 3), bright_scale=0.0)
          for m in (3, -1, G_MAXINT, G_MININT)],
        # Drawables that are not RGB layers.
        *[Row(name, REFUSED, name) for name in
          ("grey", "grey+alpha", "indexed", "channel", "layer mask")],
        Row("no such drawable", CALLING, "plain", drawable=2 ** 30),
        *[Row(name, expect, name) for name, expect in UNPAINTABLE.items()],
        # The same asked for with last values, where a dialog would open.
        Row("layer group, last values", UNPAINTABLE["layer group"], "layer group",
            mode=q.RUN_WITH_LAST_VALS),
        # Selections and layer shapes.
        Row("empty selection", SUCCESS, "empty selection", check=inside_box_only),
        Row("selection outside the layer", FAILED, "selection outside the layer"),
        Row("layer partly off canvas", SUCCESS, "layer partly off canvas", check=inside_box_only),
        Row("layer partly off canvas, all selected", SUCCESS,
            "layer partly off canvas, all selected", check=inside_box_only),
        Row("RGBA layer", SUCCESS, "rgba", check=alpha_kept),
        Row("1 x 1 layer", SUCCESS, "1x1"),
        Row("1 x 5000 layer", SUCCESS, "1x5000", check=inside_box_only),
        Row("5000 x 1 layer", SUCCESS, "5000x1", check=inside_box_only),
    ]
    rows += count_rows(P)
    return rows


def count_rows(P):
    """Argument counts only the test caller can send."""
    n = P.n_args
    return [
        Row("no arguments", CALLING, raw=True, types="", args=[]),
        Row("1 argument", CALLING, raw=True, types="i", args=[]),
        Row("2 arguments", CALLING, raw=True, types="iI", args=[]),
        Row("3 arguments, non-interactive", CALLING, raw=True, types="iID", args=[]),
        Row("%d arguments" % (n - 1), CALLING, raw=True, types=P.types[:n - 1]),
        Row("%d arguments" % (n + 1), CALLING, raw=True, types=P.types + "i"),
        Row("a float where an integer belongs", CALLING, raw=True,
            types=P.types[:3] + "f" + P.types[4:]),
    ]


def grass_rows():
    P, L, T, D = GRASS, "grass_length", "grass_thickness", "grass_density"
    return [
        *[Row("%s %d" % (f, v), SUCCESS, **{f: v})
          for f in (L, T) for v in (0, -1, G_MININT, G_MAXINT)],
        *[Row("%s %d" % (D, v), SUCCESS, **{D: v}) for v in (0, -1, G_MININT)],
        # G_MAXINT blades over the 40 x 30 layer would take minutes; over
        # one pixel it is about a million.
        Row("density G_MAXINT on 1 x 1", SUCCESS, "1x1", **{D: G_MAXINT}),
        Row("density G_MAXINT, length 10^6: strokes far beyond the layer", SUCCESS,
            **{D: G_MAXINT, L: 10 ** 6, T: 0}),
        # Sums that fit where the parts do not, and parts whose sum wraps
        # round in 32 bits.
        Row("length 30 - G_MAXINT, thickness G_MAXINT", SUCCESS,
            **{L: 30 - G_MAXINT, T: G_MAXINT}),
        Row("length G_MAXINT, thickness 30 - G_MAXINT", SUCCESS,
            **{L: G_MAXINT, T: 30 - G_MAXINT}),
        Row("length and thickness G_MAXINT", SUCCESS, **{L: G_MAXINT, T: G_MAXINT}),
        Row("length G_MININT, thickness -1", SUCCESS, **{L: G_MININT, T: -1}),
        Row("zero divisor: length 5, thickness -5", SUCCESS, "flat",
            check=exact_flat(), **{L: 5, T: -5, D: G_MAXINT}),
    ] + common_rows(P)


def shape_rows(P):
    D, S = P.own_names[0], P.own_names[1]
    bad_size = NO_STAMP if P is BLOB else SUCCESS
    return [
        *[Row("%s %d" % (D, v), SUCCESS, **{D: v}) for v in (0, -1, G_MININT)],
        # Shapes asked for: G_MAXINT / (4 x 2000^2) = 134 over one pixel.
        Row("density G_MAXINT, size 2000 on 1 x 1", SUCCESS, "1x1", **{D: G_MAXINT, S: 2000}),
        Row("size 0", bad_size, **{S: 0}),
        Row("size -1", bad_size, **{S: -1, D: 1}),
        Row("size G_MININT", bad_size, **{S: G_MININT}),
        # A stamp whose cell count leaves the gint range (46341^2), wraps
        # to 0 in 32 bits (65536^2) or cannot exist: the memory error.
        *[Row("size %d" % v, FAILED, **{S: v}) for v in (46341, 65536, G_MAXINT)],
        Row("size 1", SUCCESS, **{S: 1, D: 1}),
    ] + common_rows(P)


def colors_rows():
    P = COLORS
    chan = [-1, 256, 300, G_MAXINT, G_MININT, 0, 255, 65535, -256, 1, 2, 3]
    return [
        Row("channels beyond a byte", UNCHANGED, args=chan),
        Row("channels G_MAXINT", UNCHANGED, args=[G_MAXINT] * 12),
        Row("channels G_MININT", UNCHANGED, args=[G_MININT] * 12),
        *[Row(name, UNCHANGED, name) for name in
          ("grey", "indexed", "channel", "layer mask", "selection outside the layer",
           *UNPAINTABLE)],
        *[Row("run mode %d" % m, UNCHANGED, mode=m) for m in (2, 3, -1, G_MAXINT, G_MININT)],
        Row("no such drawable", CALLING, drawable=2 ** 30),
    ] + count_rows(P)


class Hostile(unittest.TestCase):
    """One GIMP serves the whole table."""

    @classmethod
    def setUpClass(cls):
        cls.s = q.GimpSession(plugins=q.plugins(*[P.exe for P in ALL]), name="hostile",
                              artifacts=q.Config.artifacts, call_timeout=ROW_SECONDS * 4)
        cls.s.__enter__()
        if not cls.s.has_helper():
            cls.s.close()
            raise unittest.SkipTest("the test caller plug-in is not built")
        cls.fx = make_fixtures(cls.s)
        cls.rows_run = 0

    @classmethod
    def tearDownClass(cls):
        cls.s.close()
        sys.stderr.write("hostile rows run: %d\n" % cls.rows_run)

    def stderr_after(self, mark, awaited=None):
        """GIMP's stderr since mark, once the plug-in's output is through
        its pipes (up to 3 s when a text is awaited)."""
        deadline = time.time() + 3
        while True:
            text = self.s.stderr_since(mark, settle=0.05)
            if awaited is None or awaited in text or time.time() > deadline:
                return text

    def run_rows(self, P, rows):
        s = self.s
        for row in rows:
            with self.subTest(row.label):
                fx = self.fx[row.fixture]
                if fx.pixels is not None:
                    s.write_pixels(fx.drawable, fx.pixels)
                for key, blob in row.store:
                    if isinstance(blob, dict):
                        blob = P.record(record_values(P, blob))
                    s.set_data(key, blob)
                store_before = {k: s.get_data(k) for k in (P.key, P.ui_key, COLORS_KEY)}
                drawable = row.drawable if row.drawable is not None else fx.drawable
                values = row.args if row.args is not None else record_values(P, row.fields)
                # A stored record reaches the render; the call itself carries
                # values the PDB accepts.
                sent = P.values() if row.store and P.is_filter else values
                args = [row.mode, fx.image, drawable] + list(sent)
                before = s.read_pixels(fx.drawable)
                mark = s.stderr_mark()
                started = time.time()
                if row.raw:
                    types = row.types
                    args = (args + [0])[:len(types)]
                    status, _, message = s.raw_call(P.proc, types, args)
                    message, text = message or None, message
                else:
                    ok, text = s.eval(q.call_text(P.proc, *args))
                    status, message = q.classify(ok, text, P.proc)
                elapsed = time.time() - started
                if os.environ.get("QUILLMOOR_HOSTILE_TIMES"):
                    sys.stderr.write("%6.2f s  %s: %s\n" % (elapsed, P.proc, row.label))
                logged = row.expect.message if row.expect in (FAILED, NO_STAMP) else None
                stderr = self.stderr_after(mark, logged)
                after = s.read_pixels(fx.drawable)
                out = q.Outcome(status, message, {fx.drawable: after.changed(before)},
                                stderr, text)
                q.check_outcome(self, s, out, row.expect, row.label)
                self.assertLess(elapsed, ROW_SECONDS, row.label + ": took %.1f s" % elapsed)
                if status == "execution-error":
                    self.assertTrue(message, row.label + ": no error string")
                if logged:
                    self.assertIn(logged, stderr, row.label + ": message not logged")
                if row.check:
                    row.check(self, P, row, fx, before, after, values)
                if row.mode != q.RUN_WITH_LAST_VALS or not P.is_filter:
                    store_after = {k: s.get_data(k) for k in store_before}
                    self.assertEqual(store_after, store_before,
                                     row.label + ": the call changed the data store")
                type(self).rows_run += 1

    def test_grass(self):
        self.run_rows(GRASS, grass_rows())

    def test_sprawl(self):
        self.run_rows(SPRAWL, shape_rows(SPRAWL))

    def test_blob(self):
        self.run_rows(BLOB, shape_rows(BLOB))

    def test_colors(self):
        self.run_rows(COLORS, colors_rows())


if __name__ == "__main__":
    q.main()
