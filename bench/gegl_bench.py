#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The non-destructive path of the GIMP 3 filters against the destructive
call, in the real GIMP 3 of a tree (--suite picks it):

    python3 bench/gegl_bench.py --build-dir build [--suite trixie|forky] [--pairs 5]
        [--size 4000x3000] [--module OTHER/quillmoor-gegl.so]

On one RGBA image, each round runs the destructive call, the
non-destructive call followed by merging the filter (gimp_drawable_merge_filters),
and "merged", a new filter merged at once (gimp_drawable_merge_filter), as
a dialog's OK does, in rotating order, the layer's pixels put back before
each; then it
times edits of one setting of a filter on the layer, each until GIMP has
rendered the image anew (a layer made from what is visible), as the
dialog's preview on the canvas does for each change: "update" is
the part until the filter's new settings are in, "visible" the same layer
made with nothing changed, "edit shading" an edit of the brightness scale,
which keeps the pattern.  --module times another build of the GEGL
module (the plug-ins stay the build's), for before and after.  GIMP runs
on all of the machine's processors.  Undo off; times are proc.run() and
the PDB calls inside GIMP; the figures are medians.  As root (the tree)."""

import argparse
import os
import shutil
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "gimp3"))
import qmgimp3 as q  # noqa: E402

SESSION = '''
import random, time
W, H, PAIRS = %(w)d, %(h)d, %(pairs)d
data = random.Random(1).randbytes(W * H * 4)
img, layer = new_image(W, H, 4, data)
img.undo_disable()
r = {"destructive": [], "filter+merge": [], "merged": [], "edit": [], "update": [],
     "visible": [], "edit shading": []}

def destructive():
    t0 = time.perf_counter()
    assert call("%(proc)s", img, [layer], seed=5)[0] == "success"
    return time.perf_counter() - t0

def nondestructive():
    t0 = time.perf_counter()
    assert call("%(proc)s", img, [layer], seed=5, non_destructive=True)[0] == "success"
    layer.merge_filters()
    return time.perf_counter() - t0

def merged():
    # What a dialog's OK does where the module is installed.
    t0 = time.perf_counter()
    f = Gimp.DrawableFilter.new(layer, "quillmoor:%(pattern)s", "%(pattern)s")
    c = f.get_config()
    c.set_property("seed", 5)
    for name, v in (("region-width", W), ("region-height", H)):
        c.set_property(name, v)
    f.update()
    layer.merge_filter(f)
    return time.perf_counter() - t0

runs = [("destructive", destructive), ("filter+merge", nondestructive), ("merged", merged)]
for k in range(PAIRS):
    for name, run in runs[k %% 3:] + runs[:k %% 3]:
        put_pixels(layer, data)
        r[name].append(run())

# Edits of one setting of a filter on the layer, each rendered.
put_pixels(layer, data)
assert call("%(proc)s", img, [layer], seed=5, non_destructive=True)[0] == "success"
f = layer.get_filters()[0]
def visible():
    t0 = time.perf_counter()
    v = Gimp.Layer.new_from_visible(img, img, "shown")
    v.delete()
    return time.perf_counter() - t0
visible()
for k in range(PAIRS):
    # What making the layer costs with nothing changed...
    r["visible"].append(visible())
    # ...and with one setting changed.
    t0 = time.perf_counter()
    f.get_config().set_property("density", 30 + k)
    f.update()
    r["update"].append(time.perf_counter() - t0)
    v = Gimp.Layer.new_from_visible(img, img, "shown")
    r["edit"].append(time.perf_counter() - t0)
    v.delete()
    # A shading setting: the pattern is kept.
    t0 = time.perf_counter()
    f.get_config().set_property("bright-scale", 0.6 + 0.1 * k)
    f.update()
    v = Gimp.Layer.new_from_visible(img, img, "shown")
    r["edit shading"].append(time.perf_counter() - t0)
    v.delete()
done(r)
'''


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", required=True)
    ap.add_argument("--pairs", type=int, default=5)
    ap.add_argument("--size", default="4000x3000")
    ap.add_argument("--proc", default="Quillmoor-Sprawl")
    ap.add_argument("--suite", choices=sorted(q.SUITES), default=q.BUILD_SUITE)
    ap.add_argument("--module", help="a quillmoor-gegl.so to time in place of the build's")
    args = ap.parse_args()
    reason = q.skip_reason()
    if reason:
        sys.exit("cannot run: " + reason)
    q.Config.build_dir = os.path.abspath(args.build_dir)
    q.Config.suite = args.suite
    q.Config.gimp_version = q.SUITES[args.suite][0]
    q.build_plugins()
    w, h = map(int, args.size.split("x"))
    g = q.Gimp3("gegl-bench")
    try:
        home = g.profile("profile")
        dest = os.path.join(g.host_path(home), ".local", "share", "gegl-0.4", "plug-ins")
        os.makedirs(dest, exist_ok=True)
        shutil.copy(args.module or os.path.join(q.tree_build_dir(), "gegl", "plug-ins",
                                                "quillmoor-gegl.so"), dest)
        out, r = g.batch(SESSION % {"w": w, "h": h, "pairs": args.pairs, "proc": args.proc,
                                    "pattern": args.proc.split("-")[1].lower()},
                         timeout=3600)
        if out is None:
            sys.exit(r.stderr[-3000:])
    finally:
        g.close()
    ratios = [b / a for a, b in zip(out["destructive"], out["filter+merge"])]
    merge_ratios = [b / a for a, b in zip(out["destructive"], out["merged"])]
    print("%s, %dx%d RGBA, GIMP %s, %d pairs, seconds (median, lowest-highest)"
          % (args.proc, w, h, q.Config.gimp_version, args.pairs))
    for name in ("destructive", "filter+merge", "merged", "edit", "edit shading", "update",
                 "visible"):
        t = out[name]
        print("| %s | %.3f | %.3f-%.3f |" % (name, statistics.median(t), min(t), max(t)))
    print("| filter+merge / destructive, per pair | %.2f | %.2f-%.2f |"
          % (statistics.median(ratios), min(ratios), max(ratios)))
    print("| merged / destructive, per pair | %.2f | %.2f-%.2f |"
          % (statistics.median(merge_ratios), min(merge_ratios), max(merge_ratios)))


if __name__ == "__main__":
    main()
