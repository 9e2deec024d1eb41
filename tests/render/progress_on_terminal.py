# SPDX-License-Identifier: GPL-3.0-or-later
"""progress_on_terminal.py RENDER OUT.png: quillmoor-render's percentage on
a terminal, run under ThreadSanitizer.  The percentage's timer thread runs
only on a terminal, and only once the render has run a second.  A fast
machine can paint this under a second, so the render is held stopped for
longer than that as soon as its seed is told (just before it starts): the
timer then fires while the render goes on."""
import os
import pty
import signal
import subprocess
import sys
import time

master, slave = pty.openpty()
proc = subprocess.Popen([sys.argv[1], "blob", "--canvas", "2000x1000", "--density", "250",
                         "--size", "10", sys.argv[2]],
                        stdin=subprocess.DEVNULL, stderr=slave)
os.close(slave)
text = b""
held = False
while True:
    try:
        chunk = os.read(master, 4096)
    except OSError:
        break
    if not chunk:
        break
    text += chunk
    if not held and b"seed" in text and b"\n" in text[text.index(b"seed"):]:
        held = True
        proc.send_signal(signal.SIGSTOP)
        time.sleep(1.5)
        proc.send_signal(signal.SIGCONT)
os.close(master)
if proc.wait() != 0 or b"100%" not in text:
    sys.exit("progress under ThreadSanitizer failed (%d):\n%s" % (proc.returncode, text.decode()))
print("progress on a terminal: no data race")
