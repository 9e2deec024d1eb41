#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The GIMP 3 filters against two floor plug-ins, in the real GIMP 3.0 of
the Debian 13 tree or GIMP 3.2 of the Debian 14 one: gimp3/floor.cpp moves
the same pixels through GEGL buffers band by band as the filters do, and
gimp3/floor_plain.cpp with one read and one write of the whole selection
(plain gegl_init), the least any plug-in holds:

    python3 bench/gimp3_bench.py --build-dir build [--suite trixie|forky]
                                 [--sessions 3] [--size 4000x3000] [--json out.json]

--sessions 0 measures only the peaks.

Each session runs every plug-in on RGB and RGBA images three times,
interleaved, with undo off, timing proc.run() inside GIMP; the figures are
the medians of the session medians, and the ratios the median of each
session's filter / floor, with the lowest and highest in brackets.  A
last session wraps every plug-in in a process that reports its peak
resident memory.  As root (the tree)."""

import argparse
import json
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "gimp3"))
import qmgimp3 as q  # noqa: E402

FLOORS = ["Quillmoor-Floor", "Quillmoor-Floor-Plain"]
PROCS = FLOORS + ["Quillmoor-Grass", "Quillmoor-Sprawl", "Quillmoor-Blob"]

SESSION = '''
import random, time
W, H = %(w)d, %(h)d
rnd = random.Random(1)
r = {}
images = {}
for ch in (3, 4):
    data = rnd.randbytes(W * H * ch)
    img, layer = new_image(W, H, ch, data)
    img.undo_disable()
    images[ch] = (img, layer)
for k in range(3):
    for ch in (3, 4):
        img, layer = images[ch]
        for name in %(procs)s:
            args = {} if name.startswith("Quillmoor-Floor") else {"seed": 5}
            t0 = time.perf_counter()
            status = call(name, img, [layer], **args)
            r.setdefault("%%s/%%d" %% (name, ch), []).append(time.perf_counter() - t0)
            assert status[0] == "success", (name, status)
done(r)
'''

# Runs the plug-in given as its arguments and appends the peak RSS of a
# run (not of a query).
WRAPPER = '''import resource, subprocess, sys
rc = subprocess.run(sys.argv[1:], close_fds=False).returncode
if "-run" in sys.argv:
    with open("/scratch/rss.txt", "a") as f:
        f.write("%s %d\\n" % (sys.argv[1], resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))
sys.exit(rc)
'''


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", required=True)
    ap.add_argument("--suite", choices=sorted(q.SUITES), default=q.BUILD_SUITE)
    ap.add_argument("--sessions", type=int, default=3)
    ap.add_argument("--size", default="4000x3000")
    ap.add_argument("--json", help="write the session medians and peaks to this file")
    args = ap.parse_args()
    reason = q.skip_reason()
    if reason:
        sys.exit("cannot run: " + reason)
    q.Config.suite = args.suite
    q.Config.gimp_version = q.SUITES[args.suite][0]
    q.Config.build_dir = os.path.abspath(args.build_dir)
    q.build_plugins()
    w, h = map(int, args.size.split("x"))
    g = q.Gimp3("bench")
    try:
        plug_ins = os.path.dirname(g.profile_file("profile", "plug-ins", "x"))
        g.profile("profile")
        import shutil
        for name in FLOORS:
            shutil.copytree(os.path.join(q.tree_build_dir(), "gimp3", "bench-plug-ins",
                                         name.lower()),
                            os.path.join(plug_ins, name.lower()))
        code = SESSION % {"w": w, "h": h, "procs": json.dumps(PROCS)}
        medians = {}
        for _ in range(args.sessions):
            out, r = g.batch(code, timeout=1800)
            if out is None:
                sys.exit(r.stderr[-3000:])
            for key, times in out.items():
                medians.setdefault(key, []).append(statistics.median(times))
        with open(os.path.join(g.work, "wrap.py"), "w") as f:
            f.write(WRAPPER)
        out, r = g.batch(code.replace("range(3)", "range(1)"), timeout=1800,
                         env=[("GIMP_PLUGIN_DEBUG_WRAP", "all"),
                              ("GIMP_PLUGIN_DEBUG_WRAPPER", "python3 /scratch/wrap.py")])
        rss = {}
        if os.path.exists(os.path.join(g.work, "rss.txt")):
            for line in open(os.path.join(g.work, "rss.txt")):
                exe, kb = line.split()
                rss.setdefault(os.path.basename(exe), []).append(int(kb))
    finally:
        g.close()

    if args.json:
        with open(args.json, "w") as f:
            json.dump({"session_medians_s": medians, "peak_kib": rss}, f, indent=1)
    px = w * h
    # The memory session runs each plug-in on RGB, then on RGBA.
    def peak(name, ch):
        runs = rss.get(name.lower(), [])
        return runs[ch - 3] if len(runs) == 2 else 0
    print("%dx%d, %s (GIMP %s), %d sessions" % (w, h, args.suite, q.Config.gimp_version,
                                                args.sessions))
    if args.sessions:
        print("seconds (median of session medians); per-session ratios to the band floor")
        print("| plug-in | RGB | RGBA | ratio RGB | ratio RGBA |")
        print("|---|---|---|---|---|")
        for name in PROCS:
            t3 = statistics.median(medians[name + "/3"])
            t4 = statistics.median(medians[name + "/4"])
            # Each session's ratio to its own floor: their median, lowest
            # and highest.
            def ratios(ch):
                r = [a / b for a, b in zip(medians["%s/%d" % (name, ch)],
                                           medians["Quillmoor-Floor/%d" % ch])]
                return "%.2f (%.2f-%.2f)" % (statistics.median(r), min(r), max(r))
            print("| %s | %.3f | %.3f | %s | %s |" % (name, t3, t4, ratios(3), ratios(4)))
        print()
    print("peak RSS of one run, MiB; bytes a pixel above the band floor / the plain floor")
    print("| plug-in | RGB MiB | RGBA MiB | RGB B/px band / plain | RGBA B/px band / plain |")
    print("|---|---|---|---|---|")
    for name in PROCS:
        cells = []
        for ch in (3, 4):
            cells.append("%.2f / %.2f" % tuple((peak(name, ch) - peak(f, ch)) * 1024.0 / px
                                               for f in FLOORS))
        print("| %s | %.0f | %.0f | %s | %s |" % (name, peak(name, 3) / 1024.0,
                                                 peak(name, 4) / 1024.0, cells[0], cells[1]))

if __name__ == "__main__":
    main()
