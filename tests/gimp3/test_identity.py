#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""For the same seed, settings, region and source pixels, the GIMP 3
plug-ins paint the bytes the GIMP 2.10 plug-ins paint (their clock frozen
at the seed with faketime, on the host) and quillmoor-render --seed
paints.  Run with --suite forky, it holds the plug-ins built against
libgimp 3.0 in Debian 13 to the same bytes in GIMP 3.2."""

import calendar
import os
import random
import shutil
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "gimp"))
import qmgimp3 as q  # noqa: E402
import qmgimp as q2  # noqa: E402

CUSTOM_PALETTE = [30, 60, 20, 200, 180, 90, 10, 120, 40, 90, 20, 10]
CUSTOM_COLOURS = ["--bg", "30,60,20", "--color1", "200,180,90", "--color2", "10,120,40",
                  "--color3", "90,20,10"]
CHANNELS = ["%s_%s" % (c, k) for c in ("bg", "color1", "color2", "color3")
            for k in ("red", "green", "blue")]

# Per filter: the clock (the seed), the settings in argument order with
# their GIMP 3 names, and the cases: (width, height, channels, selection or
# None, own values or None for the defaults, palette or None, CLI options).
FILTERS = {
    "grass": ("Quillmoor-Grass", "2021-01-01 00:00:00",
              ["density", "length", "width", "bright_scale", "bright_offset"],
              [20, 30, 3, 1.0, 0.0], [
        (120, 90, 3, None, None, None, []),
        (80, 60, 4, (12, 7, 50, 40), [30, 10, 2, 1.5, -0.25], CUSTOM_PALETTE,
         ["--density", "30", "--length", "10", "--width", "2", "--bright-scale", "1.5",
          "--bright-offset", "-0.25"] + CUSTOM_COLOURS),
        # Digital: squares from the selection's corner, the shapes scaled.
        (90, 70, 3, (7, 5, 61, 47), {"pixel": 4, "length": 20, "width": 6}, None,
         ["--pixel", "4", "--length", "20", "--width", "6"]),
    ]),
    "sprawl": ("Quillmoor-Sprawl", "2022-06-15 12:34:56",
               ["density", "size", "bright_scale", "bright_offset"], [40, 50, 0.5, 0.0], [
        # A selection over three rows of tiles, starting inside the first.
        (200, 150, 3, (13, 50, 150, 90), None, None, []),
        (80, 60, 4, (5, 9, 70, 45), [120, 10, 0.8, 0.05], None,
         ["--density", "120", "--size", "10", "--bright-scale", "0.8",
          "--bright-offset", "0.05"]),
    ]),
    "blob": ("Quillmoor-Blob", "2019-11-30 23:59:59",
             ["density", "size", "bright_scale", "bright_offset"], [40, 40, 0.5, 0.1], [
        (120, 90, 3, None, None, None, []),
        # Seamless: GIMP 2.10 has no such painting.
        (96, 64, 3, None, {"tileable": True}, None, ["--tile"]),
        (96, 64, 4, None, {"tileable": True, "pixel": 6}, None, ["--tile", "--pixel", "6"]),
        (80, 60, 3, (0, 20, 80, 40), [60, 12, 0.3, 0.2], CUSTOM_PALETTE,
         ["--density", "60", "--size", "12", "--bright-scale", "0.3",
          "--bright-offset", "0.2"] + CUSTOM_COLOURS),
    ]),
}
# GIMP 2.10's argument order, where it differs.
ORDER_2_10 = {"grass": ["length", "width", "density", "bright_scale", "bright_offset"]}
DEFAULT_PALETTE = [102, 51, 0, 153, 153, 102, 51, 102, 0, 0, 0, 0]


def noise(width, height, channels, seed):
    rnd = random.Random(seed)
    data = bytearray(rnd.randrange(256) for _ in range(width * height * channels))
    if channels == 4:
        for i in range(3, len(data), 4):
            data[i] = rnd.choice((0, 255, rnd.randrange(256)))
    return q2.Pixels(width, height, channels, bytes(data))


def cases():
    for pattern, (proc, clock, names, defaults, items) in FILTERS.items():
        seed = calendar.timegm(time.strptime(clock, "%Y-%m-%d %H:%M:%S"))
        for n, case in enumerate(items):
            yield pattern, n, seed, case


class Identity(q.TestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # All GIMP 3 renders in one session.
        code = "r = {}\n"
        for pattern, n, seed, (w, h, ch, box, own, palette, _) in cases():
            proc, _, names, _, _ = FILTERS[pattern]
            src = noise(w, h, ch, 10 * sum(map(ord, pattern)) + n)
            key = "%s-%d" % (pattern, n)
            with open(os.path.join(cls.gimp.work, key + ".src"), "wb") as f:
                f.write(src.data)
            args = {"seed": seed}
            if isinstance(own, dict):
                args.update(own)
            elif own is not None:
                args.update(zip(names, own))
            if palette is not None:
                args.update(zip(CHANNELS, palette))
            code += '''
img, layer = new_image(%d, %d, %d, load_bytes("/scratch/%s.src"))
if %r:
    img.select_rectangle(Gimp.ChannelOps.REPLACE, *%r)
r[%r] = call(%r, img, [layer], **%s)
save_bytes("/scratch/%s.gimp3", pixels(layer))
img.delete()
''' % (w, h, ch, key, box is not None, box, key, proc, repr(args), key)
        cls.status, cls.batch_run = cls.gimp.batch(code + "done(r)\n")

    def gimp3(self, key, w, h, ch):
        with open(os.path.join(self.gimp.work, key + ".gimp3"), "rb") as f:
            return q2.Pixels(w, h, ch, f.read())

    def cli(self, pattern, seed, src, options, box):
        if not q.Config.render:
            self.skipTest("no quillmoor-render given")
        path = os.path.join(self.gimp.work, "cli-src.png")
        out = os.path.join(self.gimp.work, "cli-out.png")
        with open(path, "wb") as f:
            f.write(q2.encode_png(src))
        args = [q.Config.render, pattern, "--seed", str(seed)] + options
        if box:
            args += ["--region", "%d,%d,%d,%d" % box]
        r = subprocess.run(args + [path, out], capture_output=True, text=True, timeout=120)
        self.assertEqual((r.returncode, r.stderr), (0, ""), args)
        with open(out, "rb") as f:
            return q2.decode_png(f.read())

    def assert_same(self, a, b, what):
        diff = a.changed(b)
        self.assertEqual(len(diff), 0, "%s: %d pixels differ, e.g. %s"
                         % (what, len(diff), sorted(diff)[:5]))

    def test_gimp3_equals_the_command_line(self):
        self.assertIsNotNone(self.status, self.batch_run.stderr[-3000:])
        for pattern, n, seed, (w, h, ch, box, own, palette, options) in cases():
            with self.subTest(pattern=pattern, case=n):
                key = "%s-%d" % (pattern, n)
                self.assertEqual(self.status[key], ["success", None])
                src = noise(w, h, ch, 10 * sum(map(ord, pattern)) + n)
                ours = self.gimp3(key, w, h, ch)
                self.assertNotEqual(ours.data, src.data, "nothing painted")
                self.assert_same(ours, self.cli(pattern, seed, src, options, box), "CLI")
                # The seed makes them agree, not chance.
                self.assertNotEqual(ours.data, self.cli(pattern, seed + 1, src, options,
                                                        box).data)

    def test_gimp3_equals_gimp_2_10(self):
        self.assertIsNotNone(self.status, self.batch_run.stderr[-3000:])
        for tool in ("faketime", q2.GIMP):
            if shutil.which(tool) is None:
                self.skipTest(tool + " is not installed")
        for pattern, (proc, clock, names, defaults, items) in FILTERS.items():
            exe = "quillmoor-" + pattern
            if q2.plugin_path(exe) is None:
                self.skipTest("the GIMP 2.10 plug-ins are not built")
            env = {"GIMP_PLUGIN_DEBUG_WRAP": exe,
                   "GIMP_PLUGIN_DEBUG_WRAPPER":
                       'env TZ=UTC0 FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f "%s"' % clock}
            with q2.GimpSession(plugins=q2.plugins(exe), env=env, name="gimp3-identity-" + pattern,
                                artifacts=q2.Config.artifacts) as s:
                for n, (w, h, ch, box, own, palette, _) in enumerate(items):
                    if isinstance(own, dict):
                        continue
                    with self.subTest(pattern=pattern, case=n):
                        src = noise(w, h, ch, 10 * sum(map(ord, pattern)) + n)
                        img, layer = s.image_from_pixels(src)
                        if box:
                            s.select_rect(img, *box)
                        # Script-Fu 2.10 names the procedure with '-' as well.
                        values = dict(zip(names, own or defaults))
                        s.pdb(proc, q2.RUN_NONINTERACTIVE, img, layer,
                              *(values[k] for k in ORDER_2_10.get(pattern, names)),
                              *(palette or DEFAULT_PALETTE))
                        old = s.read_pixels(layer)
                        s.delete_image(img)
                        self.assert_same(self.gimp3("%s-%d" % (pattern, n), w, h, ch), old,
                                         "GIMP 2.10")


if __name__ == "__main__":
    # The GIMP 2.10 side: its build folder and plug-ins, as its own tests take them.
    import argparse
    ap = argparse.ArgumentParser(add_help=False)
    ap.add_argument("--plugin", action="append", default=[])
    ap.add_argument("--build-dir")
    ap.add_argument("--artifacts")
    known, _ = ap.parse_known_args()
    for item in known.plugin:
        name, _, path = item.partition("=")
        os.environ[q2._env_name(name)] = os.path.abspath(path)
    sys.argv = [a for i, a in enumerate(sys.argv)
                if a != "--plugin" and (i == 0 or sys.argv[i - 1] != "--plugin")]
    if known.build_dir:
        q2.Config.build_dir = os.path.abspath(known.build_dir)
        q2.Config.artifacts = os.path.abspath(known.artifacts or
                                              os.path.join(known.build_dir, "test-artifacts"))
    q.main()
