#!/usr/bin/env python3
"""What a user of the GIMP 3 filter dialogs waits for on a photo: the time
from the procedure's start to the dialog's first message (its laying out)
and to its first preview of the pattern, and from a change in the dialog
to the preview drawn with it, for a change that paints a new pattern
(Density up a step) and one that only re-shades (Bright offset up a
step).  In the real GIMP of the Debian 13
or 14 tree, its user interface under an Xvfb of its own (driven by
tests/gimp3/uidriver.py), on a photo of Debian's mate-backgrounds scaled
to the size asked for:

    python3 bench/gimp3_dialog_bench.py --build-dir build [--suite trixie|forky]
                                        [--size 4000x3000] [--filters grass,sprawl,blob]
                                        [--changes 3] [--photo FILE.jpg]

The times come from the timestamps of the dialog's own debug messages
(G_MESSAGES_DEBUG): a change is its "changed NAME" message, the preview
drawn the next "preview X,Y WxH" message (the one after the pattern is
painted, not the one shown while painting).  As root (the trees)."""

import argparse
import os
import re
import shutil
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "gimp3"))
import qmgimp3 as q  # noqa: E402

PHOTO = "/usr/share/backgrounds/mate/nature/Garden.jpg"

OPEN = '''
import sys, datetime
img = Gimp.file_load(Gimp.RunMode.NONINTERACTIVE, Gio.File.new_for_path("/scratch/photo.jpg"))
img.scale(%(w)d, %(h)d)
layer = img.get_layers()[0]
Gimp.Display.new(img)
sys.stderr.write("bench start %%s\\n" %% datetime.datetime.now().strftime("%%H:%%M:%%S.%%f"))
sys.stderr.flush()
status = call("Quillmoor-%(title)s", img, [layer], run_mode=Gimp.RunMode.INTERACTIVE)
done({"status": list(status)})
'''

STAMP = r"(\d\d):(\d\d):(\d\d\.\d+)"
LINE = re.compile(r"(?:Quillmoor-DEBUG: %s: (.*)|bench start %s)" % (STAMP, STAMP))


def seconds(h, m, s):
    return int(h) * 3600 + int(m) * 60 + float(s)


def timings(log):
    """(the dialog's first message, its first preview, [(changed property,
    seconds to its preview)...]), from the start."""
    start = None
    opened = None
    first = None
    changes = []
    pending = None
    for m in LINE.finditer(log):
        if m.group(5) is not None:
            start = seconds(*m.group(5, 6, 7))
            continue
        t = seconds(*m.group(1, 2, 3))
        message = m.group(4)
        if opened is None and start is not None:
            opened = t - start
        if message.startswith("changed "):
            if pending is None:
                pending = (message[len("changed "):], t)
        elif re.match(r"preview \d+,\d+ \d+x\d+ ", message):
            if first is None and start is not None:
                first = t - start
            elif pending is not None:
                changes.append((pending[0], t - pending[1]))
                pending = None
    return opened, first, changes


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", required=True)
    ap.add_argument("--suite", choices=sorted(q.SUITES), default=q.BUILD_SUITE)
    ap.add_argument("--size", default="4000x3000")
    ap.add_argument("--filters", default=",".join(q.filter_names()))
    ap.add_argument("--changes", type=int, default=3, help="changes of each kind")
    ap.add_argument("--photo", default=PHOTO)
    args = ap.parse_args()
    reason = q.skip_reason()
    if reason:
        sys.exit("cannot run: " + reason)
    q.Config.suite = args.suite
    q.Config.gimp_version = q.SUITES[args.suite][0]
    q.Config.build_dir = os.path.abspath(args.build_dir)
    q.build_plugins()
    w, h = map(int, args.size.split("x"))
    g = q.Gimp3("dialog-bench")
    rows = []
    try:
        shutil.copy(args.photo, os.path.join(g.work, "photo.jpg"))
        for name in args.filters.split(","):
            title = name.capitalize()
            window = "^Quillmoor: %s Camouflage Filter" % title
            # Each change waits for its preview before the next.
            steps = [["wait", window], ["log", r"preview \d+,\d+ \d+x\d+ ", 1]]
            count = 1
            for prop in ("density", "bright-offset"):
                steps.append(["click-on", prop])
                for _ in range(args.changes):
                    count += 1
                    steps += [["key", "Up"],
                              ["log", r"preview \d+,\d+ \d+x\d+ ", count], ["sleep", 0.3]]
            steps += [["key", "Escape"], ["gone", window]]
            out, report, log = g.ui(OPEN % {"w": w, "h": h, "title": title}, steps,
                                    env={"G_MESSAGES_DEBUG": "Quillmoor"}, timeout=900)
            missed = [s for s in (report or {}).get("steps", [])
                      if s and s[-1] in ("not found", "still shown")]
            opened, first, changes = timings(log)
            if report is None or missed or first is None:
                sys.exit("%s: the dialog did not go through: %s\n%s"
                         % (name, missed or report, log[-3000:]))
            rows.append((title, opened, first, changes))
    finally:
        g.close()

    print("%dx%d photo, %s (GIMP %s), seconds" % (w, h, args.suite, q.Config.gimp_version))
    print("| filter | dialog's first message | first preview | pattern change (density), median (all) "
          "| re-shade (bright-offset), median (all) |")
    print("|---|---|---|---|---|")
    for title, opened, first, changes in rows:
        cells = []
        for prop in ("density", "bright-offset"):
            t = [s for p, s in changes if p == prop]
            cells.append("%.3f (%s)" % (statistics.median(t), ", ".join("%.3f" % s for s in t))
                         if t else "none")
        print("| %s | %.3f | %.3f | %s | %s |" % (title, opened, first, *cells))


if __name__ == "__main__":
    main()
