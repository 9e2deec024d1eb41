#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The hostile-call table once per plug-in with that plug-in under valgrind
memcheck (GIMP wraps it through GIMP_PLUGIN_DEBUG_WRAP/_WRAPPER), the four
runs side by side.  Fails on any invalid read or write, use of
uninitialised memory or bad free, and on memory definitely lost from our
own code; leaks that only libgimp, GLib or GTK frames explain are listed
apart.  Takes several minutes, so it is not part of CI.

    tests/hostile/memcheck.py [--build-dir build] [--keep DIR]
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PROCS = {"quillmoor-grass": "test_grass", "quillmoor-sprawl": "test_sprawl",
         "quillmoor-blob": "test_blob", "quillmoor-colors": "test_colors"}
ERROR_KINDS = re.compile(r"^==\d+== (Invalid (read|write|free)|Mismatched free|"
                         r"Conditional jump or move depends on uninitialised|"
                         r"Use of uninitialised|Syscall param .* uninitialised|"
                         r"Source and destination overlap)", re.M)
OURS = re.compile(r"\((?:[^)]*/)?(plugins|core)/[^)]*\)|\bqm::|\bquillmoor_")


def loss_records(text):
    """[(kind, record text)] of the leak records in one valgrind log."""
    out = []
    for block in re.split(r"\n==\d+== \n", text):
        m = re.search(r"are (definitely|indirectly|possibly) lost in loss record", block)
        if m:
            out.append((m.group(1), block))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    ap.add_argument("--keep", help="folder that receives the valgrind logs")
    args = ap.parse_args()
    logs = args.keep or tempfile.mkdtemp(prefix="quillmoor-memcheck-")
    os.makedirs(logs, exist_ok=True)

    runs = []
    for exe, test in PROCS.items():
        env = dict(os.environ,
                   GIMP_PLUGIN_DEBUG_WRAP=exe,
                   GIMP_PLUGIN_DEBUG_WRAPPER=(
                       "valgrind --log-file=%s/%s.%%p.txt --leak-check=full "
                       "--show-leak-kinds=definite,indirect --num-callers=40 "
                       "--track-origins=yes" % (logs, exe)),
                   QUILLMOOR_HOSTILE_ROW_SECONDS="600")
        out = open(os.path.join(logs, exe + ".test.log"), "wb")
        runs.append((exe, out, subprocess.Popen(
            [sys.executable, "-B", os.path.join(HERE, "test_hostile.py"),
             "--build-dir", args.build_dir, "Hostile." + test],
            env=env, stdout=out, stderr=subprocess.STDOUT)))
    failed = False
    for exe, out, proc in runs:
        proc.wait()
        out.close()
        if proc.returncode != 0:
            failed = True
            print("%s: the hostile table failed under valgrind, see %s"
                  % (exe, out.name))

    ours, theirs, errors, n_logs, possibly = [], {}, [], 0, 0
    for path in sorted(glob.glob(os.path.join(logs, "quillmoor-*.txt"))):
        with open(path, errors="replace") as f:
            text = f.read()
        n_logs += 1
        errors += ["%s: %s" % (os.path.basename(path), m.group(0).split("== ", 1)[1])
                   for m in ERROR_KINDS.finditer(text)]
        for m in re.finditer(r"possibly lost: ([\d,]+) bytes", text):
            possibly += int(m.group(1).replace(",", ""))
        for kind, block in loss_records(text):
            if kind == "definitely" and OURS.search(block):
                ours.append("%s:\n%s" % (os.path.basename(path), block))
            else:
                theirs[kind] = theirs.get(kind, 0) + 1
    print("valgrind logs: %d (one per wrapped plug-in run)" % n_logs)
    print("memory errors: %d" % len(errors))
    for e in errors[:40]:
        print("  " + e)
    print("leaks from our code: %d" % len(ours))
    for block in ours[:10]:
        print(block)
    print("leak records from libgimp/GLib/GTK alone: %s"
          % (", ".join("%d %s lost" % (n, k) for k, n in sorted(theirs.items())) or "none"))
    print("possibly lost (GLib's type system keeps its tables to the end): "
          "%d bytes over all runs" % possibly)
    if not args.keep:
        shutil.rmtree(logs, ignore_errors=True)
    return 1 if failed or errors or ours or n_logs == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
