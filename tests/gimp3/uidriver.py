# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs GIMP 3's user interface under an Xvfb of its own inside the tree and
drives it with xdotool: python3 uidriver.py STEPS.json.  Run by the tree's
own python3.  The JSON holds the GIMP to run, its batch command, the
environment and the steps; the driver writes the display's log, GIMP's exit status and
stderr, and screenshots, into the folder of STEPS.json.

Steps: ["wait", title regex] waits for a window and focuses it;
["key", keys...]; ["type", text]; ["click", x, y] (in the focused window);
["click-on", name] clicks the point of the widget a dialog run with
G_MESSAGES_DEBUG=Quillmoor logs as 'widget "name" at x,y' (the latest
place); ["log", regex, count] waits until GIMP's log matches count times
(once when no count is given); ["sleep", seconds];
["drag-on", name, dx, dy] drags with the first button by dx, dy from the
point of the widget logged as for click-on; ["shot", name] (the focused window; its report gives how many
bytes of GIMP's log were written by then); ["gone", title regex]
waits until no
such window is left (marked "still shown" after 60 s).  A step that cannot
be done ends the steps, marked "not found"."""

import json
import os
import re
import subprocess
import sys
import time


def main():
    spec_path = sys.argv[1]
    folder = os.path.dirname(spec_path)
    with open(spec_path) as f:
        plan = json.load(f)
    report = {"steps": []}
    r_fd, w_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w_fd), "-screen", "0", "1280x1000x24",
                             "-nolisten", "tcp"], pass_fds=(w_fd,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w_fd)
    gimp = None
    try:
        with os.fdopen(r_fd) as f:
            display = ":" + f.readline().strip()
        env = dict(os.environ, DISPLAY=display, **plan.get("env", {}))
        log_path = os.path.join(folder, "gimp-ui.log")
        stderr = open(log_path, "w")
        gimp = subprocess.Popen([plan["gimp"], "-n", "-s", "--quit",
                                 "--batch-interpreter=python-fu-eval", "-b", plan["batch"]],
                                env=env, stdout=stderr, stderr=stderr)
        window = None

        def xdo(*args, check=True):
            return subprocess.run(["xdotool"] + list(args), env=env, capture_output=True,
                                  text=True, timeout=60, check=check).stdout

        def log_match(regex, timeout=60, count=1):
            """The last match of regex in GIMP's log, waiting until there
            are count of them."""
            deadline = time.time() + timeout
            while True:
                with open(log_path, errors="replace") as f:
                    found = re.findall(regex, f.read())
                if len(found) >= count:
                    return found[-1]
                if time.time() > deadline or gimp.poll() is not None:
                    return None
                time.sleep(0.1)

        for step in plan["steps"]:
            kind, args = step[0], step[1:]
            if kind in ("click-on", "drag-on"):
                place = log_match(r'widget "%s" at (\d+),(\d+)' % re.escape(args[0]), 30)
                if place is None:
                    report["steps"].append([kind, args[0], "not found"])
                    break
                x, y = int(place[0]), int(place[1])
                if kind == "click-on":
                    kind, args = "click", [x, y]
                else:
                    kind, args = "drag", [x, y, x + args[1], y + args[2]]
            elif kind == "log":
                if log_match(args[0], 90, *args[1:]) is None:
                    report["steps"].append([kind, args[0], "not found"])
                    break
            if kind == "wait":
                deadline = time.time() + 90
                while time.time() < deadline:
                    out = xdo("search", "--onlyvisible", "--name", args[0], check=False).split()
                    if out:
                        window = out[0]
                        break
                    if gimp.poll() is not None:
                        break
                    time.sleep(0.2)
                else:
                    out = None
                if not out:
                    report["steps"].append([kind, args[0], "not found"])
                    break
                time.sleep(1.0)   # let the preview draw
                xdo("windowfocus", "--sync", window, check=False)
            elif kind == "key":
                xdo("key", "--clearmodifiers", "--delay", "80", *args)
            elif kind == "type":
                xdo("type", "--delay", "40", args[0])
            elif kind == "click":
                xdo("mousemove", "--window", window, str(args[0]), str(args[1]))
                xdo("click", "1")
            elif kind == "drag":
                xdo("mousemove", "--window", window, str(args[0]), str(args[1]))
                xdo("mousedown", "1")
                for i in range(1, 11):
                    xdo("mousemove", "--window", window,
                        str(args[0] + (args[2] - args[0]) * i // 10),
                        str(args[1] + (args[3] - args[1]) * i // 10))
                    time.sleep(0.05)
                xdo("mouseup", "1")
            elif kind == "sleep":
                time.sleep(args[0])
            elif kind == "shot":
                subprocess.run(["import", "-window", window or "root",
                                os.path.join(folder, args[0] + ".png")], env=env, timeout=60)
                report["steps"].append([kind, args[0], os.path.getsize(log_path)])
                continue
            elif kind == "gone":
                deadline = time.time() + 60
                while xdo("search", "--onlyvisible", "--name", args[0], check=False).split():
                    if time.time() > deadline:
                        report["steps"].append([kind, args[0], "still shown"])
                        break
                    time.sleep(0.2)
                else:
                    report["steps"].append([kind] + list(args))
                continue
            report["steps"].append([kind] + list(args))
        try:
            report["status"] = gimp.wait(timeout=120)
        except subprocess.TimeoutExpired:
            report["status"] = "timeout"
    finally:
        for p in (gimp, xvfb):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
    with open(os.path.join(folder, "ui-report.json"), "w") as f:
        json.dump(report, f)


main()
