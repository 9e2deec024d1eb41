#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Faults in a real GIMP: the plug-in process killed in the middle of a
render, and a data store full of records of the wrong size under every key
the plug-ins read."""

import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile import (ALL, BLOB, COLORS, DEFAULT_PALETTE, FILTERS, FLAT_BOX,  # noqa: E402
                     SPRAWL, f32, flat_render, noise, palette_record, q, region)


def plugin_pids(session, exe):
    """PIDs of the running processes of plug-in `exe` under this GIMP."""
    out = []
    for pid in q._descendants_of(session.proc.pid):
        try:
            with open("/proc/%d/comm" % pid) as f:
                if f.read().strip() == exe[:15]:
                    out.append(pid)
        except OSError:
            pass
    return out


def cpu_seconds(pid):
    """User and system time a process has used, or None once it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class KilledMidRender(unittest.TestCase):
    """SIGKILL to the Sprawl plug-in while it paints a pattern that would
    take minutes: GIMP reports the failure, the image is exactly as before
    and the next calls work."""

    def test_kill_mid_render(self):
        with q.GimpSession(plugins=q.plugins(SPRAWL.exe, BLOB.exe), name="faults-kill",
                           artifacts=q.Config.artifacts) as s:
            if not s.has_helper():
                self.skipTest("the test caller plug-in is not built")
            src = noise(800, 600, 3, 31)
            img, layer = s.image_from_pixels(src)
            s.pdb("gimp-image-clean-all", img)
            before = s.read_pixels(layer)
            layers = s.pdb("gimp-image-get-layers", img)

            # Sprawls of one cell, as many as a count can hold (2^31 - 1):
            # each one's draws follow from all before it, so they are
            # walked in turn however deep they lie, tens of seconds on any
            # machine; a second of them is well into the pattern.
            pending = s.eval_async(q.call_text(
                SPRAWL.proc, q.RUN_NONINTERACTIVE, img, layer,
                *SPRAWL.values(density_of_sprawls=10 ** 6, size_of_sprawl=1)))
            deadline = time.time() + 30
            pids = []
            while not pids and time.time() < deadline:
                pids = plugin_pids(s, SPRAWL.exe)
                time.sleep(0.05)
            self.assertEqual(len(pids), 1, "the plug-in did not start")
            deadline = time.time() + 30
            while time.time() < deadline and not pending.done():
                used = cpu_seconds(pids[0])
                if used is None or used >= 1.0:
                    break
                time.sleep(0.05)
            self.assertFalse(pending.done(), "the render ended before the kill")
            os.kill(pids[0], signal.SIGKILL)

            ok, text = pending.result(60)
            status, _ = q.classify(ok, text, SPRAWL.proc)
            self.assertEqual(status, "crash", text)
            self.assertTrue(s.alive(), "GIMP ended with its plug-in")
            self.assertEqual(s.eval("(+ 40 2)"), (True, "42"))
            self.assertEqual(s.read_pixels(layer), before, "the image changed")
            self.assertEqual(s.pdb("gimp-image-get-layers", img), layers)
            self.assertEqual(s.pdb("gimp-image-is-dirty", img)[0], 0, "the image is dirty")

            # The next calls work, on the same layer too.
            s.select_rect(img, *FLAT_BOX)
            out = q.run_case(s, BLOB.proc, [q.RUN_NONINTERACTIVE, img, layer] + BLOB.values(),
                             watch=[layer])
            q.check_outcome(self, s, out, q.Expect("success", changes=True))
            want = flat_render(region(before, FLAT_BOX), DEFAULT_PALETTE[0], 0.5, f32(0.1))
            self.assertEqual([p[:3] for p in region(s.read_pixels(layer), FLAT_BOX)], want)
            self.assertEqual(plugin_pids(s, SPRAWL.exe) + plugin_pids(s, BLOB.exe), [],
                             "a plug-in process was left")


def wrong_sizes(size):
    return (1, size - 1, size + 1, 2 * size, 4096)


def filler(P, size):
    """A wrong-sized blob that shows itself if read: it starts with a whole
    record of values that are not the defaults (flag set, bright colours)."""
    if P is COLORS:
        rec = palette_record(1, ((250, 5, 5), (5, 250, 5), (5, 5, 250), (250, 250, 5)))
    else:
        names = P.own_names
        vals = P.values(palette=((250, 5, 5),) * 4)
        vals[names.index("bright_scale")] = 0.0
        vals[names.index("bright_offset")] = 0.25
        rec = P.record(vals)
    return (rec * (size // len(rec) + 1))[:size]


def ui_filler(size):
    # FALSE at the front: a reader that copied it would store FALSE back.
    return bytes(size)


class WrongSizedRecords(unittest.TestCase):
    """Every key the plug-ins read holds a record of another size than its
    own: each reader treats it as absent and runs with its defaults."""

    def fill_store(self, s, size_of):
        for P in ALL:
            s.set_data(P.key, filler(P, size_of(P.record_size if P.is_filter else 52)))
            s.set_data(P.ui_key, ui_filler(size_of(4)))
        return {k: s.get_data(k) for P in ALL for k in (P.key, P.ui_key)}

    def test_last_values_ignore_them(self):
        with q.GimpSession(plugins=q.plugins(*[P.exe for P in ALL]), name="faults-store",
                           artifacts=q.Config.artifacts) as s:
            src = noise(16, 16, 3, 41)
            img, layer = s.image_from_pixels(src)
            s.select_rect(img, *FLAT_BOX)
            for k in range(5):
                size_of = lambda n, k=k: wrong_sizes(n)[k]  # noqa: E731
                store = self.fill_store(s, size_of)
                for P in ALL:
                    label = "%s, records of %d bytes" % (P.proc, size_of(P.record_size or 52))
                    with self.subTest(label):
                        if s.has_helper():
                            s.write_pixels(layer, src)
                        out = q.run_case(s, P.proc, [q.RUN_WITH_LAST_VALS, img, layer]
                                         + P.values(), watch=[layer])
                        q.check_outcome(self, s, out, q.Expect(
                            "success", changes=None if P.is_filter else False), label)
                        if P.is_filter:
                            scale, offset = P.shading(P.values())
                            want = flat_render(region(src, FLAT_BOX), DEFAULT_PALETTE[0],
                                               scale, offset)
                            got = [p[:3] for p in region(s.read_pixels(layer), FLAT_BOX)]
                            self.assertEqual(got, want, label + ": not the defaults")
                        self.assertEqual({k: s.get_data(k) for k in store}, store,
                                         label + ": the store changed")

    def test_dialogs_ignore_them(self):
        """Interactive runs also read the UI records: accepted at once, each
        dialog stores its defaults (and TRUE), not the wrong-sized bytes."""
        with q.GimpSession(plugins=q.plugins(*[P.exe for P in ALL]), display=True,
                           name="faults-dialogs", artifacts=q.Config.artifacts) as s:
            img, layer = s.image_from_pixels(q.Pixels(16, 16, 3, bytes([128]) * 768))
            s.select_rect(img, *FLAT_BOX)
            for P in ALL:
                with self.subTest(P.proc):
                    self.fill_store(s, lambda n: 2 * n + 3)
                    pending = s.eval_async(q.call_text(P.proc, q.RUN_INTERACTIVE, img, layer,
                                                       *P.values()))
                    wid = s.desktop.wait_window(P.title, alive=s.alive)
                    time.sleep(0.5)
                    s.desktop.key(wid, "alt+o")
                    ok, text = pending.result(60)
                    self.assertEqual(q.classify(ok, text, P.proc), ("success", None), text)
                    want = (P.record(P.values()) if P.is_filter
                            else palette_record(1, DEFAULT_PALETTE))
                    self.assertEqual(s.get_data(P.key), want, "settings not the defaults")
                    self.assertEqual(s.get_data(P.ui_key), b"\x01\0\0\0")
                    self.assertTrue(s.alive())


if __name__ == "__main__":
    q.main()
