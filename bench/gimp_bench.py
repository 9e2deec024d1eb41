#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Times the filters inside a real GIMP 2.10.

One headless GIMP serves every timing: on 4000 x 3000 RGB and RGBA images
(a plasma picture, so the shading sees varied brightness) it runs the floor
plug-in (pixel transfer only), each filter at its defaults and GIMP's Solid
Noise, several rounds, each round every procedure on a fresh copy of each
picture, and prints each median and its ratio to the floor.  Then it times the floor and the filters
at 1, 4, 16 and 48 megapixels, and reads each plug-in's peak memory for a
4000 x 3000 RGBA render by running it under /usr/bin/time -v through
GIMP_PLUGIN_DEBUG_WRAP (one short GIMP per plug-in, since the variable names
one executable).

    bench/gimp_bench.py --build build [--runs 5] [--json out.json]
                        [--plot time-vs-megapixels.png]

Uses the test harness in tests/gimp (qmgimp, qmfilters).  Every GIMP it
starts is stopped by its PID.
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "gimp"))

import qmgimp                       # noqa: E402
from qmfilters import FILTERS       # noqa: E402

PHOTO = (4000, 3000)
SCALING = [(1000, 1000), (2000, 2000), (4000, 4000), (8000, 6000)]
FLOOR_EXE = "quillmoor-floor"
FLOOR_PROC = "Quillmoor-Floor"


def plugin_paths(build):
    paths = {FLOOR_EXE: os.path.join(build, "bench", FLOOR_EXE)}
    for f in FILTERS:
        paths[f.exe] = os.path.join(build, "plugins", f.exe.split("-", 1)[1], f.exe)
    for exe, path in paths.items():
        if not os.access(path, os.X_OK):
            sys.exit("missing plug-in %s at %s (build first)" % (exe, path))
    return paths


class Bench:
    def __init__(self, session):
        self.s = session

    def picture(self, width, height, kind):
        """An image whose hidden bottom layer holds a plasma picture; each
        timed call gets a fresh copy of it as the active layer."""
        img, layer = self.s.new_image(width, height, kind)
        self.s.pdb("gimp-image-undo-disable", img)
        self.s.pdb("plug-in-plasma", qmgimp.Raw("RUN-NONINTERACTIVE"), img, layer, 7, 3.0)
        return img, layer

    def fresh_copy(self, img, source):
        copy = self.s.pdb("gimp-layer-copy", source, 0)[0]
        self.s.pdb("gimp-image-insert-layer", img, copy, 0, 0)
        return copy

    def timed(self, img, source, call):
        """Wall time of one PDB call on a fresh copy of the picture."""
        layer = self.fresh_copy(img, source)
        text = call(img, layer)
        t0 = time.perf_counter()
        self.s.eval_ok(text, timeout=600)
        dt = time.perf_counter() - t0
        self.s.pdb("gimp-image-remove-layer", img, layer)
        return dt

    def round_trip(self):
        """A trivial request: what every timing carries on top."""
        times = []
        for _ in range(10):
            t0 = time.perf_counter()
            self.s.eval_ok("(gimp-image-list)")
            times.append(time.perf_counter() - t0)
        return statistics.median(times)


def floor_call(img, layer):
    return "(%s RUN-NONINTERACTIVE %d %d)" % (FLOOR_PROC, img, layer)


def filter_call(f):
    values = " ".join(repr(v) if isinstance(v, float) else str(v) for v in f.values())
    return lambda img, layer: "(%s RUN-NONINTERACTIVE %d %d %s)" % (f.proc, img, layer, values)


def solid_noise_call(img, layer):
    # GIMP's defaults: not tileable, not turbulent, detail 1, size 4 x 4.
    return "(plug-in-solid-noise RUN-NONINTERACTIVE %d %d 0 0 1234 1 4.0 4.0)" % (img, layer)


def procedures(include_noise=True):
    procs = [("floor", floor_call)] + [(f.label, filter_call(f)) for f in FILTERS]
    if include_noise:
        procs.append(("solid noise", solid_noise_call))
    return procs


def round_robin(bench, pictures, procs, runs):
    """Each round runs every procedure on every picture (a dict of (img,
    source) by key), the pictures first in turn: a slow spell of the
    machine, or a spell in which fresh memory costs more, then hits every
    procedure and every picture alike.  Times by key, then by procedure."""
    keys = list(pictures)
    samples = {key: {name: [] for name, _ in procs} for key in keys}
    for r in range(runs):
        for key in keys[r % len(keys):] + keys[:r % len(keys)]:
            img, source = pictures[key]
            for name, call in procs:
                samples[key][name].append(bench.timed(img, source, call))
    return samples


def medians(samples):
    return {name: statistics.median(v) for name, v in samples.items()}


def paired_ratios(samples, name):
    """A slow spell of the machine hits one round's calls alike: name's time
    over the floor's in the same round (the median over the rounds, the
    lowest and the highest) and over Solid Noise's (the median), and in how
    many rounds it took less time than Solid Noise."""
    mine, floor, noise = samples[name], samples["floor"], samples["solid noise"]
    over_floor = [a / b for a, b in zip(mine, floor)]
    return (statistics.median(over_floor), min(over_floor), max(over_floor),
            statistics.median(a / b for a, b in zip(mine, noise)),
            sum(a < b for a, b in zip(mine, noise)), len(mine))


def peak_memory(paths, exe, call, workdir):
    """Peak resident memory in KiB of one run of exe on a 4000 x 3000 RGBA
    picture, or None."""
    log = os.path.join(workdir, "time-%s.txt" % exe)
    if os.path.exists(log):
        os.remove(log)
    env = {"GIMP_PLUGIN_DEBUG_WRAP": exe,
           "GIMP_PLUGIN_DEBUG_WRAPPER": "/usr/bin/time -v -a -o %s" % log}
    with qmgimp.GimpSession(plugins=paths, name="memory-" + exe, env=env) as s:
        bench = Bench(s)
        img, source = bench.picture(PHOTO[0], PHOTO[1], "RGBA")
        bench.timed(img, source, call)
    try:
        with open(log) as f:
            found = re.findall(r"Maximum resident set size \(kbytes\): (\d+)", f.read())
    except OSError:
        return None
    return int(found[-1]) if found else None


def plot(path, scaling):
    """time against megapixels, one line per plug-in, axes from zero."""
    W, H, M = 640, 420, 50
    colours = {"floor": (0, 0, 0), "Grass": (40, 140, 40), "Sprawl": (200, 120, 0),
               "Blob": (40, 80, 200)}
    px = bytearray([255] * (W * H * 3))

    def put(x, y, c):
        if 0 <= x < W and 0 <= y < H:
            i = (y * W + x) * 3
            px[i:i + 3] = bytes(c)

    def line(x0, y0, x1, y1, c, width=2):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for k in range(n + 1):
            x = round(x0 + (x1 - x0) * k / n)
            y = round(y0 + (y1 - y0) * k / n)
            for d in range(width):
                put(x, y + d, c)
                put(x + d, y, c)

    mps = sorted({mp for series in scaling.values() for mp in series})
    t_max = max(t for series in scaling.values() for t in series.values()) * 1.1
    mp_max = max(mps) * 1.05
    X = lambda mp: M + int((W - 2 * M) * mp / mp_max)           # noqa: E731
    Y = lambda t: H - M - int((H - 2 * M) * t / t_max)           # noqa: E731
    grey = (170, 170, 170)
    line(M, H - M, W - M, H - M, (0, 0, 0), 1)
    line(M, M, M, H - M, (0, 0, 0), 1)
    for mp in mps:                                  # ticks at the measured sizes
        line(X(mp), H - M, X(mp), H - M + 6, (0, 0, 0), 1)
    labels = [(W // 2 - 40, H - 12, "megapixels"), (6, 20, "seconds per call")]
    for mp in mps:
        labels.append((X(mp) - 6, H - M + 20, "%g" % mp))
    step = 0.5 if t_max < 4 else 1.0                # a grid line per step seconds
    t = step
    while t < t_max:
        line(M + 1, Y(t), W - M, Y(t), grey, 1)
        labels.append((M - 30, Y(t) + 4, "%.1f" % t))
        t += step
    for name, series in scaling.items():
        pts = sorted(series.items())
        c = colours.get(name, (120, 0, 120))
        for (m0, t0), (m1, t1) in zip(pts, pts[1:]):
            line(X(m0), Y(t0), X(m1), Y(t1), c)
        for m, t in pts:
            for dx in range(-3, 4):
                for dy in range(-3, 4):
                    put(X(m) + dx, Y(t) + dy, c)
    # Legend: a swatch per line, in the order floor, Grass, Sprawl, Blob.
    for k, name in enumerate(scaling):
        c = colours.get(name, (120, 0, 120))
        for dx in range(24):
            for dy in range(8):
                put(M + 10 + dx, M + 10 + k * 16 + dy, c)
        labels.append((M + 40, M + 18 + k * 16, name))
    with open(path, "wb") as f:
        f.write(qmgimp.encode_png(qmgimp.Pixels(W, H, 3, bytes(px))))
    # Text through ImageMagick where it is installed; the lines stand alone.
    convert = shutil.which("convert")
    if convert:
        cmd = [convert, path, "-fill", "black", "-pointsize", "13"]
        for x, y, text in labels:
            cmd += ["-annotate", "+%d+%d" % (x, y), text]
        subprocess.run(cmd + [path], check=False, timeout=60)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default="build", help="the CMake build folder")
    ap.add_argument("--runs", type=int, default=5, help="timings per procedure")
    ap.add_argument("--no-scaling", action="store_true")
    ap.add_argument("--no-memory", action="store_true")
    ap.add_argument("--json", help="write every figure to this file")
    ap.add_argument("--plot", help="write time against megapixels to this PNG")
    args = ap.parse_args()

    paths = plugin_paths(os.path.abspath(args.build))
    result = {"cores": os.cpu_count(), "runs": args.runs}
    print("cores: %d, runs per figure: %d" % (os.cpu_count(), args.runs))

    with qmgimp.GimpSession(plugins=paths, name="bench", call_timeout=600,
                            max_lifetime=7200) as s:
        bench = Bench(s)
        result["round_trip_s"] = bench.round_trip()
        print("Script-Fu round trip: %.1f ms (included in every figure)"
              % (result["round_trip_s"] * 1e3))
        result["photo"] = {}
        kinds = ("RGB", "RGBA")
        pictures = {kind: bench.picture(PHOTO[0], PHOTO[1], kind) for kind in kinds}
        by_kind = round_robin(bench, pictures, procedures(), args.runs)
        for img, _ in pictures.values():
            s.pdb("gimp-image-delete", img)
        for kind in kinds:
            samples = by_kind[kind]
            times = medians(samples)
            floor = times["floor"]
            print("\n%d x %d %s: median wall time per PDB call; each round's time over"
                  " that round's floor and Solid Noise (median of the rounds), and the"
                  " rounds it beat Solid Noise" % (PHOTO + (kind,)))
            paired = {}
            for name, t in times.items():
                paired[name] = paired_ratios(samples, name)
                print("  %-12s %7.0f ms  %5.2f x floor  (paired %5.2f x floor, %4.2f to %4.2f,"
                      " %4.2f x noise, faster in %d of %d)"
                      % ((name, t * 1e3, t / floor) + paired[name]))
            result["photo"][kind] = {"median_s": times, "samples_s": samples,
                                     "paired": paired}

        if not args.no_scaling:
            scaling = {}
            print("\nScaling (RGB, median of %d): ms" % args.runs)
            for w, h in SCALING:
                img, source = bench.picture(w, h, "RGB")
                times = medians(round_robin(bench, {"RGB": (img, source)},
                                            procedures(False), args.runs)["RGB"])
                s.pdb("gimp-image-delete", img)
                mp = w * h / 1e6
                for name, t in times.items():
                    scaling.setdefault(name, {})[mp] = t
                print("  %5.0f MP  " % mp + "  ".join(
                    "%s %.0f" % (name, t * 1e3) for name, t in times.items()))
            result["scaling_s"] = {name: {str(k): v for k, v in series.items()}
                                   for name, series in scaling.items()}
            if args.plot:
                plot(args.plot, scaling)
                print("plot: %s" % args.plot)

    if not args.no_memory:
        result["peak_kib"] = {}
        pixels = PHOTO[0] * PHOTO[1]
        print("\nPeak memory, %d x %d RGBA render:" % PHOTO)
        for name, call in procedures(False):
            exe = FLOOR_EXE if name == "floor" else next(
                f.exe for f in FILTERS if f.label == name)
            kib = peak_memory(paths, exe, call, qmgimp.process_tmp())
            result["peak_kib"][name] = kib
            if kib is None:
                print("  %-8s not measured" % name)
            else:
                print("  %-8s %7.1f MiB  %5.2f bytes per pixel"
                      % (name, kib / 1024, kib * 1024 / pixels))

    if args.json:
        with open(args.json, "w") as f:
            json.dump(result, f, indent=1)


if __name__ == "__main__":
    main()
