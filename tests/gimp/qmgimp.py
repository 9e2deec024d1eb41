# SPDX-License-Identifier: GPL-3.0-or-later
"""Drive a real GIMP 2.10 from the tests: isolated profiles, the Script-Fu
server, pixels in and out, the data store, and dialogs under Xvfb.

Standard library only.  Every process this module starts (GIMP, Xvfb) is
stopped by its PID, also when a test fails or the interpreter exits.
"""

import argparse
import atexit
import os
import re
import shutil
import signal
import socket
import math
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

GIMP = os.environ.get("QUILLMOOR_GIMP", "gimp-console-2.10")
GIMP_UI = os.environ.get("QUILLMOOR_GIMP_UI", "gimp-2.10")
GIMP_FLAGS = ["-i", "-d", "-f", "--stack-trace-mode=never"]
GIMP_UI_FLAGS = ["-d", "-f", "-s", "--stack-trace-mode=never"]

# Script-Fu run modes.
RUN_INTERACTIVE = 0
RUN_NONINTERACTIVE = 1
RUN_WITH_LAST_VALS = 2

# PDB argument type codes (GimpPDBArgType).
PDB_INT32 = 0
PDB_FLOAT = 3
PDB_STRING = 4
PDB_IMAGE = 13
PDB_DRAWABLE = 16

# GimpPDBStatusType.
STATUS_EXECUTION_ERROR = 0
STATUS_CALLING_ERROR = 1
STATUS_PASS_THROUGH = 2
STATUS_SUCCESS = 3
STATUS_CANCEL = 4
STATUS_NAMES = {0: "execution-error", 1: "calling-error", 2: "pass-through",
                3: "success", 4: "cancel"}

# Substrings of the texts Script-Fu reports for a plug-in's status.
CALLING_ERROR = "failed on invalid input arguments"
EXECUTION_ERROR = "failed"
NO_RETURN_VALUES = "returned no return values"

MEMORY_MESSAGE = ("Error: A problem has been encountered within this plugin.  "
                  "The problem was probably due to an error in memory allocation.")
# Why a Blob size below 1 fails, in place of the memory message.
SIZE_MESSAGE = ("A Size below 1 paints nothing: each blob needs a stamp of at least "
                "one pixel.  Choose a Size of 1 or more.")


class GimpError(Exception):
    """The harness could not start, reach or stop GIMP."""


class SchemeError(Exception):
    """A Script-Fu expression ended in an error; .text is GIMP's message."""

    def __init__(self, expr, text):
        super().__init__("%s\n  -> %s" % (expr[:300], text.strip()))
        self.expr = expr
        self.text = text


# ---------------------------------------------------------------------------
# Process bookkeeping: everything started is stopped by PID.

_live = {}          # pid -> Popen
_live_lock = threading.Lock()


def _register(proc):
    with _live_lock:
        _live[proc.pid] = proc


def _unregister(proc):
    with _live_lock:
        _live.pop(proc.pid, None)


def _children_of(pid):
    """PIDs of the direct children of pid (Linux /proc)."""
    kids = []
    try:
        for tid in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, tid)) as f:
                kids.extend(int(k) for k in f.read().split())
    except OSError:
        pass
    return kids


def _descendants_of(pid):
    out, todo = [], [pid]
    while todo:
        kids = _children_of(todo.pop())
        out.extend(kids)
        todo.extend(kids)
    return out


def _pid_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    # A zombie still answers kill(0); look at its state.
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def stop_process(proc, grace=5.0, descendants=None):
    """Stop proc by its PID: SIGTERM, then SIGKILL after `grace` seconds.
    `descendants` (PIDs recorded while it ran, e.g. GIMP's plug-ins) that are
    still alive afterwards are stopped the same way, one by one."""
    if descendants is None:
        descendants = _descendants_of(proc.pid)
    if proc.poll() is None:
        try:
            proc.terminate()
            proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout=30)
        except ProcessLookupError:
            pass
    _unregister(proc)
    deadline = time.time() + grace
    for pid in descendants:
        while _pid_alive(pid) and time.time() < deadline:
            time.sleep(0.05)
        if _pid_alive(pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass


def _stop_all():
    with _live_lock:
        procs = list(_live.values())
    for p in procs:
        try:
            stop_process(p, grace=2.0)
        except Exception:
            pass


atexit.register(_stop_all)


def _on_signal(signum, frame):
    _stop_all()
    sys.exit(128 + signum)


for _sig in (signal.SIGTERM, signal.SIGHUP):
    try:
        signal.signal(_sig, _on_signal)
    except (ValueError, OSError):
        pass


# ---------------------------------------------------------------------------
# Scheme values: Python -> Script-Fu text, and Script-Fu output -> Python.

class Raw(str):
    """Scheme text passed through unchanged, e.g. Raw("RGB-IMAGE")."""


def sx(value):
    """Render a Python value as a Script-Fu literal."""
    if isinstance(value, Raw):
        return str(value)
    if isinstance(value, bool):
        return "TRUE" if value else "FALSE"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        if value != value:
            return "(- (exp 1000.0) (exp 1000.0))"
        if value in (float("inf"), float("-inf")):
            return "(exp 1000.0)" if value > 0 else "(- (exp 1000.0))"
        text = repr(value)
        return text if ("." in text or "e" in text) else text + ".0"
    if isinstance(value, str):
        return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'
    if isinstance(value, (bytes, bytearray)):
        return "#(" + " ".join(str(b) for b in value) + ")"
    if isinstance(value, (list, tuple)):
        return "(list " + " ".join(sx(v) for v in value) + ")"
    raise TypeError("no Scheme form for %r" % (value,))


def call_text(proc, *args):
    return "(" + proc + "".join(" " + sx(a) for a in args) + ")"


_TOKEN = re.compile(r'\s*(?:(#\()|(\()|(\))|("(?:[^"\\]|\\.)*")|([^\s()"]+))', re.S)


def parse(text):
    """Parse Script-Fu output into Python values: lists for lists, tuples for
    vectors, str, int, float, True/False.  Several top-level values come back
    as a list; text that does not parse comes back as it is."""
    pos, stack, top = 0, [], []
    kinds = []
    text = text.strip()
    try:
        while pos < len(text):
            m = _TOKEN.match(text, pos)
            if not m or m.end() == pos:
                return text
            pos = m.end()
            vec, opn, cls, string, atom = m.groups()
            if vec or opn:
                stack.append([])
                kinds.append(bool(vec))
                continue
            if cls:
                items = stack.pop()
                item = tuple(items) if kinds.pop() else items
            elif string is not None:
                item = bytes(string[1:-1], "utf-8").decode("unicode_escape")
            else:
                item = _atom(atom)
            (stack[-1] if stack else top).append(item)
        if stack:
            return text
    except (IndexError, UnicodeDecodeError):
        return text
    return top[0] if len(top) == 1 else top


def _atom(a):
    if a == "#t":
        return True
    if a == "#f":
        return False
    try:
        return int(a)
    except ValueError:
        pass
    special = {"inf.0": float("inf"), "+inf.0": float("inf"),
               "-inf.0": float("-inf"), "nan.0": float("nan"),
               "-nan.0": float("nan"), "+nan.0": float("nan")}
    if a in special:
        return special[a]
    try:
        return float(a)
    except ValueError:
        return a


# ---------------------------------------------------------------------------
# PNG, standard library only.

class Pixels:
    """A rectangle of 8-bit pixels: width, height, channels, bytes row by row.
    An indexed PNG keeps its indices (channels 1) and its palette."""

    def __init__(self, width, height, channels, data, palette=None):
        self.width, self.height, self.channels = width, height, channels
        self.data = bytes(data)
        self.palette = palette
        if len(self.data) != width * height * channels:
            raise ValueError("pixel data of %d bytes for %dx%dx%d"
                             % (len(self.data), width, height, channels))

    def __eq__(self, other):
        return (isinstance(other, Pixels) and self.width == other.width
                and self.height == other.height
                and self.channels == other.channels and self.data == other.data)

    def __repr__(self):
        return "<Pixels %dx%dx%d>" % (self.width, self.height, self.channels)

    def pixel(self, x, y):
        i = (y * self.width + x) * self.channels
        return tuple(self.data[i:i + self.channels])

    def changed(self, other):
        """Set of (x, y) whose pixels differ from `other` (same geometry)."""
        if (self.width, self.height, self.channels) != (other.width, other.height, other.channels):
            raise ValueError("geometry differs: %r vs %r" % (self, other))
        c, w = self.channels, self.width
        out = set()
        a, b = self.data, other.data
        for i in range(0, len(a), c):
            if a[i:i + c] != b[i:i + c]:
                p = i // c
                out.add((p % w, p // w))
        return out

    def channel_changed(self, other, channel):
        """Set of (x, y) where only channel `channel` is compared."""
        c, w = self.channels, self.width
        return {(p % w, p // w) for p in range(self.width * self.height)
                if self.data[p * c + channel] != other.data[p * c + channel]}


def _png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def encode_png(pix, palette=None):
    """PNG bytes for a Pixels: 1 channel grey (or indexed with `palette`, a
    list of (r, g, b)), 2 grey+alpha, 3 RGB, 4 RGBA; 8 bits per sample."""
    if palette is not None:
        ctype = 3
    else:
        ctype = {1: 0, 2: 4, 3: 2, 4: 6}[pix.channels]
    stride = pix.width * pix.channels
    raw = b"".join(b"\0" + pix.data[y * stride:(y + 1) * stride] for y in range(pix.height))
    out = b"\x89PNG\r\n\x1a\n" + _png_chunk(b"IHDR", struct.pack(
        ">IIBBBBB", pix.width, pix.height, 8, ctype, 0, 0, 0))
    if palette is not None:
        out += _png_chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    return out + _png_chunk(b"IDAT", zlib.compress(raw)) + _png_chunk(b"IEND", b"")


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode_png(blob):
    """Decode a non-interlaced PNG of any colour type into Pixels.  16-bit
    samples keep their high byte; sub-byte samples become one byte each."""
    if blob[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, palette = 8, [], None
    while pos < len(blob):
        n, kind = struct.unpack(">I4s", blob[pos:pos + 8])
        data = blob[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", data)
        elif kind == b"PLTE":
            palette = [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]
        elif kind == b"IDAT":
            idat.append(data)
        elif kind == b"IEND":
            break
    if interlace:
        raise ValueError("interlaced PNG not supported")
    chans = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    bits = depth * chans
    stride = (w * bits + 7) // 8
    bpp = max(1, bits // 8)
    raw = zlib.decompress(b"".join(idat))
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if f == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 255
        elif f == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 255
        elif f == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif f == 4:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                up_left = prev[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + _paeth(left, prev[i], up_left)) & 255
        rows.append(bytes(line))
        prev = line
    out = bytearray()
    for line in rows:
        if depth == 8:
            out += line
        elif depth == 16:
            out += line[0::2]
        else:
            per = 8 // depth
            mask = (1 << depth) - 1
            vals = [(line[i // per] >> (8 - depth * (i % per + 1))) & mask
                    for i in range(w * chans)]
            if ctype == 0:
                vals = [v * 255 // mask for v in vals]
            out += bytes(vals)
    return Pixels(w, h, chans, out, palette)


# ---------------------------------------------------------------------------
# Isolated profiles.

_template_lock = threading.Lock()
_template_dir = None
_process_tmp = None


def process_tmp():
    """A temporary folder for this process, removed when it exits."""
    global _process_tmp
    if _process_tmp is None:
        _process_tmp = tempfile.mkdtemp(prefix="quillmoor-gimp-")
        atexit.register(shutil.rmtree, _process_tmp, True)
    return _process_tmp


def _profile_env(root):
    env = dict(os.environ)
    for var in ("GIMP2_DIRECTORY", "DISPLAY", "WAYLAND_DISPLAY",
                "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER"):
        env.pop(var, None)
    dirs = {"HOME": "home", "XDG_CONFIG_HOME": "config",
            "XDG_CACHE_HOME": "cache", "XDG_DATA_HOME": "data",
            "XDG_RUNTIME_DIR": "runtime"}
    for var, sub in dirs.items():
        path = os.path.join(root, sub)
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[var] = path
    env["GIMP2_DIRECTORY"] = os.path.join(root, "gimp")
    env["LC_ALL"] = "C.UTF-8"
    env["LANG"] = "C.UTF-8"
    env["LANGUAGE"] = ""
    env["NO_AT_BRIDGE"] = "1"
    return env


def template_profile():
    """A GIMP profile made by a first start in a folder that did not exist
    (GIMP runs its first-start setup only then).  Made once per process and
    copied for every session."""
    global _template_dir
    with _template_lock:
        if _template_dir and os.path.isdir(_template_dir):
            return _template_dir
        root = os.path.join(process_tmp(), "template")
        env = _profile_env(root)
        with open(os.path.join(root, "first-start.log"), "wb") as log:
            proc = subprocess.Popen([GIMP] + GIMP_FLAGS + ["-b", "(gimp-quit 0)"],
                                    env=env, stdin=subprocess.DEVNULL,
                                    stdout=log, stderr=subprocess.STDOUT,
                                    start_new_session=True)
            _register(proc)
            try:
                proc.wait(timeout=120)
            except subprocess.TimeoutExpired:
                raise GimpError("GIMP's first start did not finish in 120 s")
            finally:
                stop_process(proc)
        if not os.path.isfile(os.path.join(env["GIMP2_DIRECTORY"], "gimprc")) and \
                not os.path.isdir(os.path.join(env["GIMP2_DIRECTORY"], "plug-ins")):
            raise GimpError("GIMP's first start made no profile in " + root)
        _template_dir = env["GIMP2_DIRECTORY"]
        return _template_dir


# ---------------------------------------------------------------------------
# Xvfb and xdotool.

class Xvfb:
    """An Xvfb server on a display number of its own (chosen by Xvfb itself
    through -displayfd), started with -noreset and stopped by PID."""

    def __init__(self, workdir, geometry="1280x1024x24"):
        self.workdir = workdir
        self.geometry = geometry
        self.proc = None
        self.display = None

    def start(self, timeout=20):
        r, w = os.pipe()
        err = open(os.path.join(self.workdir, "xvfb.log"), "wb")
        try:
            self.proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(w), "-screen", "0", self.geometry,
                 "-noreset", "-nolisten", "tcp"],
                pass_fds=(w,), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=err, start_new_session=True)
        finally:
            os.close(w)
            err.close()
        _register(self.proc)
        got, deadline = b"", time.time() + timeout
        try:
            os.set_blocking(r, False)
            while not got.endswith(b"\n"):
                if time.time() > deadline or self.proc.poll() is not None:
                    raise GimpError("Xvfb did not report a display")
                try:
                    chunk = os.read(r, 32)
                    if not chunk:
                        raise GimpError("Xvfb closed -displayfd without a display")
                    got += chunk
                except BlockingIOError:
                    time.sleep(0.02)
        finally:
            os.close(r)
        self.display = ":" + got.decode().strip()
        return self

    def stop(self):
        if self.proc:
            stop_process(self.proc)
            self.proc = None


class Desktop:
    """xdotool and ImageMagick on one X display."""

    def __init__(self, display):
        self.display = display
        self.env = dict(os.environ, DISPLAY=display)

    def run(self, *args, timeout=20, check=True):
        r = subprocess.run(list(args), env=self.env, capture_output=True,
                           text=True, timeout=timeout, stdin=subprocess.DEVNULL)
        if check and r.returncode != 0:
            raise GimpError("%s failed (%d): %s" % (" ".join(args), r.returncode, r.stderr))
        return r

    def find_windows(self, title, regex=False):
        """IDs of the visible windows whose title is exactly `title` (or
        matches the regular expression `title` with regex=True)."""
        pattern = title if regex else "^" + re.escape(title) + "$"
        r = self.run("xdotool", "search", "--onlyvisible", "--name", pattern, check=False)
        return [int(w) for w in r.stdout.split()]

    def wait_window(self, title, timeout=30, gone=False, alive=None, regex=False):
        """Wait until a visible window titled exactly `title` exists (or,
        with gone=True, until none does).  `alive` is an optional callable:
        when it returns False the wait ends early with an error."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            wins = self.find_windows(title, regex)
            if gone and not wins:
                return None
            if wins and not gone:
                return wins[-1]
            if alive is not None and not alive():
                break
            time.sleep(0.1)
        raise GimpError("window %r %s" % (title, "still open" if gone else "did not appear"))

    def focus(self, wid):
        self.run("xdotool", "windowfocus", "--sync", str(wid), check=False)

    def key(self, wid, *keys, delay_ms=60):
        """Focus window `wid` and press each key (xdotool names, e.g.
        "alt+o", "Escape", "Tab", "ctrl+a")."""
        self.focus(wid)
        for k in keys:
            self.run("xdotool", "key", "--clearmodifiers", "--delay", str(delay_ms), k)
            time.sleep(delay_ms / 1000.0)

    def type(self, wid, text, delay_ms=30):
        self.focus(wid)
        self.run("xdotool", "type", "--delay", str(delay_ms), text)

    def set_spin(self, wid, text):
        """Replace the text of the focused spin button and commit it with Tab."""
        self.key(wid, "ctrl+a")
        self.type(wid, text)
        self.key(wid, "Tab")

    def geometry(self, wid):
        r = self.run("xdotool", "getwindowgeometry", "--shell", str(wid))
        vals = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
        return {k: int(v) for k, v in vals.items() if v.lstrip("-").isdigit()}

    def screenshot(self, path, wid=None):
        """Save a PNG of window `wid` (or the whole screen) to `path` and
        return its Pixels."""
        target = "root" if wid is None else str(wid)
        self.run("import", "-window", target, "png24:" + path, timeout=30)
        with open(path, "rb") as f:
            return decode_png(f.read())


# ---------------------------------------------------------------------------
# The GIMP session.

def free_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
    finally:
        s.close()


class Pending:
    """A Script-Fu request whose reply is read later (a dialog call blocks the
    server until the dialog closes)."""

    def __init__(self, session, expr):
        self.session = session
        self.expr = expr
        self._reply = None
        self._error = None
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        try:
            self._reply = self.session._read_reply(timeout=self.session.call_timeout)
        except BaseException as e:          # reported by result()
            self._error = e

    def done(self):
        return not self._thread.is_alive()

    def result(self, timeout=60):
        """(ok, text) of the request; raises GimpError when no reply came."""
        self._thread.join(timeout)
        if self._thread.is_alive():
            raise GimpError("no reply to %r within %s s" % (self.expr[:200], timeout))
        self.session._pending = None
        if self._error:
            raise self._error
        return self._reply


class GimpSession:
    """One gimp-console-2.10 in an isolated profile, serving Script-Fu on a
    loopback port.  Use as a context manager, or call start() and close().

    plugins: {executable name: path}, installed as plug-ins/NAME/NAME.
    display: True to run an Xvfb of its own for dialogs.
    ui: True for GIMP's full user interface (image windows, menus, undo by
        keyboard); implies display.
    workdir: parent folder for the session's temporary files.
    artifacts: folder that receives GIMP's stderr log when the session ends.
    env: extra environment for GIMP (e.g. GIMP_PLUGIN_DEBUG_WRAP).
    """

    def __init__(self, plugins=None, display=False, ui=False, name="gimp", workdir=None,
                 artifacts=None, env=None, start_timeout=60, call_timeout=120,
                 max_lifetime=1200):
        self.plugins = dict(plugins or {})
        self.ui = ui
        self.want_display = display or ui
        self.name = name
        self.artifacts = artifacts
        self.extra_env = dict(env or {})
        self.start_timeout = start_timeout
        self.call_timeout = call_timeout
        self.max_lifetime = max_lifetime
        self.workdir = tempfile.mkdtemp(prefix="session-", dir=workdir or process_tmp())
        self.proc = None
        self.sock = None
        self.xvfb = None
        self.desktop = None
        self._pending = None
        self._watchdog = None
        self._files = 0
        self.stderr_path = os.path.join(self.workdir, "gimp-stderr.log")

    # -- life cycle ---------------------------------------------------------
    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def start(self):
        template = template_profile()
        root = os.path.join(self.workdir, "profile")
        env = _profile_env(root)
        shutil.copytree(template, env["GIMP2_DIRECTORY"], symlinks=True)
        for exe, path in self.plugins.items():
            dest_dir = os.path.join(env["GIMP2_DIRECTORY"], "plug-ins", exe)
            os.makedirs(dest_dir, exist_ok=True)
            dest = os.path.join(dest_dir, exe)
            shutil.copy2(path, dest)
            os.chmod(dest, 0o755)
        if self.want_display:
            self.xvfb = Xvfb(self.workdir).start()
            env["DISPLAY"] = self.xvfb.display
            self.desktop = Desktop(self.xvfb.display)
        env.update(self.extra_env)
        self.env = env
        self.port = free_port()
        self.server_log = os.path.join(self.workdir, "script-fu-server.log")
        server = '(plug-in-script-fu-server 1 "127.0.0.1" %d "%s")' % (self.port, self.server_log)
        self._stderr = open(self.stderr_path, "wb")
        cmd = [GIMP_UI] + GIMP_UI_FLAGS if self.ui else [GIMP] + GIMP_FLAGS
        self.proc = subprocess.Popen(cmd + ["-b", server],
                                     env=env, cwd=self.workdir,
                                     stdin=subprocess.DEVNULL,
                                     stdout=self._stderr, stderr=self._stderr,
                                     start_new_session=True)
        _register(self.proc)
        self._watchdog = threading.Timer(self.max_lifetime, self._expire)
        self._watchdog.daemon = True
        self._watchdog.start()
        deadline = time.time() + self.start_timeout
        while True:
            if self.proc.poll() is not None:
                raise GimpError("GIMP ended during start-up:\n" + self.stderr_tail())
            try:
                self.sock = socket.create_connection(("127.0.0.1", self.port), timeout=2)
                break
            except OSError:
                if time.time() > deadline:
                    raise GimpError("Script-Fu server not listening after %s s:\n%s"
                                    % (self.start_timeout, self.stderr_tail()))
                time.sleep(0.05)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.sock.settimeout(None)
        self.eval_ok("(gimp-message-set-handler 1)")   # messages to stderr
        return self

    def _expire(self):
        if self.proc and self.proc.poll() is None:
            sys.stderr.write("qmgimp: session %s exceeded %s s, stopping GIMP\n"
                             % (self.name, self.max_lifetime))
            stop_process(self.proc, grace=2.0)

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def close(self):
        """Quit GIMP ((gimp-quit 0), then wait for its PID; kill it if it
        hangs), stop Xvfb, keep the logs, remove the temporary files."""
        if self._watchdog:
            self._watchdog.cancel()
        if self.proc is not None:
            kids = _descendants_of(self.proc.pid)
            if self.proc.poll() is None and self.sock is not None and self._pending is None:
                try:
                    if self.ui:
                        self._send("(gimp-quit 1)")    # no questions about unsaved images
                    else:
                        for img in self.call("(gimp-image-list)")[1]:
                            self.eval("(gimp-image-delete %d)" % img)
                        self._send("(gimp-quit 0)")
                except Exception:
                    pass
                try:
                    self.proc.wait(timeout=15)
                except subprocess.TimeoutExpired:
                    pass
            stop_process(self.proc, grace=3.0, descendants=kids)
            self.proc = None
        if self.sock is not None:
            try:
                self.sock.close()
            except OSError:
                pass
            self.sock = None
        if self.xvfb:
            self.xvfb.stop()
            self.xvfb = None
        if hasattr(self, "_stderr") and not self._stderr.closed:
            self._stderr.close()
        if self.artifacts and os.path.exists(self.stderr_path):
            os.makedirs(self.artifacts, exist_ok=True)
            shutil.copy(self.stderr_path, os.path.join(self.artifacts, self.name + "-gimp-stderr.log"))
        shutil.rmtree(self.workdir, ignore_errors=True)

    # -- the Script-Fu server protocol -------------------------------------
    def _send(self, expr):
        data = expr.encode("utf-8")
        if len(data) > 65535:
            raise ValueError("Script-Fu request longer than 65535 bytes")
        self.sock.sendall(b"G" + struct.pack(">H", len(data)) + data)

    def _recv_exact(self, n, deadline):
        out = b""
        while len(out) < n:
            left = deadline - time.time()
            if left <= 0:
                raise GimpError("no reply from GIMP in time")
            self.sock.settimeout(min(left, 1.0))
            try:
                self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
                chunk = self.sock.recv(n - len(out))
            except socket.timeout:
                if not self.alive():
                    raise GimpError("GIMP ended:\n" + self.stderr_tail())
                continue
            if not chunk:
                raise GimpError("GIMP closed the connection:\n" + self.stderr_tail())
            out += chunk
        return out

    def _read_reply(self, timeout):
        deadline = time.time() + timeout
        head = self._recv_exact(4, deadline)
        if head[0:1] != b"G":
            raise GimpError("bad reply header %r" % head)
        body = self._recv_exact(struct.unpack(">H", head[2:4])[0], deadline)
        return head[1] == 0, body.decode("utf-8", "replace")

    def eval(self, expr, timeout=None):
        """Evaluate Scheme text; returns (ok, text)."""
        if self._pending is not None:
            raise GimpError("a request is still pending: %r" % self._pending.expr[:200])
        self._send(expr)
        return self._read_reply(self.call_timeout if timeout is None else timeout)

    def eval_ok(self, expr, timeout=None):
        ok, text = self.eval(expr, timeout)
        if not ok:
            raise SchemeError(expr, text)
        return text

    def call(self, expr, timeout=None):
        """Evaluate and parse the result; raises SchemeError on an error."""
        return parse(self.eval_ok(expr, timeout))

    def pdb(self, proc, *args, timeout=None):
        """Call a PDB procedure with Python arguments; returns the parsed
        list of return values."""
        return self.call(call_text(proc, *args), timeout)

    def try_pdb(self, proc, *args, timeout=None):
        """(ok, text) of a PDB call, for calls that are expected to fail."""
        return self.eval(call_text(proc, *args), timeout)

    def eval_async(self, expr):
        """Send a request and return a Pending; read its result later."""
        if self._pending is not None:
            raise GimpError("a request is still pending")
        self._send(expr)
        self._pending = Pending(self, expr)
        return self._pending

    # -- stderr ---------------------------------------------------------------
    def stderr_text(self):
        self._stderr.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stderr_mark(self):
        """A position in GIMP's stderr; stderr_since(mark) gives what came after."""
        self._stderr.flush()
        return os.path.getsize(self.stderr_path)

    def stderr_since(self, mark, settle=0.15):
        time.sleep(settle)     # plug-in output goes through GIMP's pipes
        with open(self.stderr_path, "rb") as f:
            f.seek(mark)
            return f.read().decode("utf-8", "replace")

    def stderr_tail(self, n=40):
        try:
            return "\n".join(self.stderr_text().splitlines()[-n:])
        except (OSError, ValueError):
            return ""

    # -- files ------------------------------------------------------------------
    def tmpfile(self, suffix):
        self._files += 1
        return os.path.join(self.workdir, "f%04d%s" % (self._files, suffix))

    # -- images -----------------------------------------------------------------
    def new_image(self, width, height, kind="RGB", fill=None):
        """A new image with one layer.  kind: "RGB", "RGBA", "GRAY", "GRAYA".
        fill: (r, g, b) or grey value painted over the layer; otherwise the
        layer is filled with white (transparent for alpha kinds)."""
        base = {"RGB": "RGB", "RGBA": "RGB", "GRAY": "GRAY", "GRAYA": "GRAY"}[kind]
        ltype = {"RGB": 0, "RGBA": 1, "GRAY": 2, "GRAYA": 3}[kind]
        img = self.pdb("gimp-image-new", width, height, Raw(base))[0]
        layer = self.pdb("gimp-layer-new", img, width, height, ltype, "Layer", 100.0, 0)[0]
        self.pdb("gimp-image-insert-layer", img, layer, 0, 0)
        if fill is None:
            self.pdb("gimp-drawable-fill", layer, 3 if kind.endswith("A") else 2)
        else:
            self.fill(layer, fill)
        return img, layer

    def fill(self, drawable, color):
        if isinstance(color, int):
            color = (color, color, color)
        self.eval_ok("(begin (gimp-context-push) (gimp-context-set-foreground '(%d %d %d)) "
                     "(gimp-drawable-fill %d 0) (gimp-context-pop))" % (tuple(color) + (drawable,)))

    def image_from_pixels(self, pix, palette=None):
        """Load `pix` (Pixels) as a new image through a PNG file; returns
        (image, layer).  1/2/3/4 channels give GRAY/GRAYA/RGB/RGBA; with a
        palette, an INDEXED image whose pixels are the given indices."""
        if palette is None and self.has_helper():
            kind = {1: "GRAY", 2: "GRAYA", 3: "RGB", 4: "RGBA"}[pix.channels]
            img, layer = self.new_image(pix.width, pix.height, kind)
            self.write_pixels(layer, pix)
            return img, layer
        path = self.tmpfile(".png")
        with open(path, "wb") as f:
            f.write(encode_png(pix, palette))
        img = self.pdb("gimp-file-load", RUN_NONINTERACTIVE, path, path)[0]
        layer = self.pdb("gimp-image-get-active-layer", img)[0]
        return img, layer

    def add_layer_from_pixels(self, img, pix, x=0, y=0, name="Layer"):
        """Add `pix` as a new top layer of `img` at offset (x, y)."""
        if self.has_helper():
            ltype = {1: 2, 2: 3, 3: 0, 4: 1}[pix.channels]
            layer = self.pdb("gimp-layer-new", img, pix.width, pix.height, ltype,
                             name, 100.0, 0)[0]
            self.pdb("gimp-image-insert-layer", img, layer, 0, -1)
            self.pdb("gimp-layer-set-offsets", layer, x, y)
            self.write_pixels(layer, pix)
            return layer
        path = self.tmpfile(".png")
        with open(path, "wb") as f:
            f.write(encode_png(pix))
        layer = self.pdb("gimp-file-load-layer", RUN_NONINTERACTIVE, img, path)[0]
        self.pdb("gimp-image-insert-layer", img, layer, 0, -1)
        self.pdb("gimp-item-set-name", layer, name)
        self.pdb("gimp-layer-set-offsets", layer, x, y)
        return layer

    def has_helper(self):
        return "quillmoor-test-caller" in self.plugins

    def read_pixels(self, drawable):
        """The drawable's pixels, exactly: raw bytes through the test plug-in
        when it is installed, else a PNG export.  Layers, channels and masks;
        an indexed layer gives its indices."""
        if not self.has_helper():
            return self.read_pixels_png(drawable)
        path = self.tmpfile(".raw")
        bpp, w, h = self.pdb("quillmoor-test-pixels", RUN_NONINTERACTIVE, drawable, 0, path)
        with open(path, "rb") as f:
            data = f.read()
        os.unlink(path)
        return Pixels(w, h, bpp, data)

    def write_pixels(self, drawable, pix):
        """Replace all pixels of the drawable (same size and bytes per pixel)
        directly, without undo, through the test plug-in."""
        path = self.tmpfile(".raw")
        with open(path, "wb") as f:
            f.write(pix.data)
        self.pdb("quillmoor-test-pixels", RUN_NONINTERACTIVE, drawable, 1, path)
        os.unlink(path)

    def read_pixels_png(self, drawable):
        """The drawable's pixels through a PNG export of it (colour values of
        transparent pixels kept); an indexed layer gives indices and palette."""
        path = self.tmpfile(".png")
        img = self.pdb("gimp-item-get-image", drawable)[0]
        dirty = self.pdb("gimp-image-is-dirty", img)[0]
        self.pdb("file-png-save2", RUN_NONINTERACTIVE, img, drawable, path, path,
                 0, 0, 0, 0, 0, 0, 0, 0, 1)
        with open(path, "rb") as f:
            pix = decode_png(f.read())
        os.unlink(path)
        if dirty != self.pdb("gimp-image-is-dirty", img)[0]:
            raise GimpError("reading pixels changed the image's dirty state")
        return pix

    def select_rect(self, img, x, y, w, h, op=2):
        """Replace (op 2) the selection with a rectangle in image coordinates."""
        self.pdb("gimp-image-select-rectangle", img, op, x, y, w, h)

    def select_none(self, img):
        self.pdb("gimp-selection-none", img)

    def delete_image(self, img):
        self.eval("(gimp-image-delete %d)" % img)

    # -- the data store ---------------------------------------------------------
    def get_data(self, key):
        """Bytes stored under `key`, or None when nothing is stored."""
        ok, text = self.try_pdb("gimp-procedural-db-get-data", key)
        if not ok:
            if "get-data" in text and "failed" in text:
                return None
            raise SchemeError("get-data " + key, text)
        n, vec = parse(text)
        return bytes(vec[:n])

    def set_data(self, key, data):
        data = bytes(data)
        self.pdb("gimp-procedural-db-set-data", key, len(data), data)

    def data_size(self, key):
        ok, text = self.try_pdb("gimp-procedural-db-get-data-size", key)
        return parse(text)[0] if ok else None

    # -- procedures -------------------------------------------------------------
    def raw_call(self, proc, types, values, timeout=None):
        """Call `proc` with exactly len(types) arguments through the test
        plug-in quillmoor-test-call (Script-Fu would refuse a wrong count).
        types: one letter per argument (i INT32, f FLOAT, s STRING, I IMAGE,
        L LAYER, D DRAWABLE, C CHANNEL); values: one Python value each.
        Returns (status name, number of return values, error string)."""
        if len(types) != len(values):
            raise ValueError("types and values differ in length")
        ints = [v for t, v in zip(types, values) if t not in "fs"]
        floats = [float(v) for t, v in zip(types, values) if t == "f"]
        strings = [v for t, v in zip(types, values) if t == "s"]
        expr = "(quillmoor-test-call %d %s %s %d (vector%s) %d (vector%s) %d (list%s))" % (
            RUN_NONINTERACTIVE, sx(proc), sx(types),
            len(ints), "".join(" " + sx(int(v)) for v in ints),
            len(floats), "".join(" " + sx(v) for v in floats),
            len(strings), "".join(" " + sx(v) for v in strings))
        status, n_ret, message = self.call(expr, timeout)
        return STATUS_NAMES.get(status, str(status)), n_ret, message

    def proc_exists(self, name):
        return self.pdb("gimp-procedural-db-proc-exists", name)[0] in (1, True)

    def proc_info(self, name):
        vals = self.pdb("gimp-procedural-db-proc-info", name)
        keys = ("blurb", "help", "author", "copyright", "date", "proc_type",
                "num_args", "num_values")
        return dict(zip(keys, vals))

    def proc_args(self, name):
        """[(type code, name, description)] of the procedure's arguments."""
        n = self.proc_info(name)["num_args"]
        return [tuple(self.pdb("gimp-procedural-db-proc-arg", name, i)) for i in range(n)]

    def plugin_entries(self, search):
        """{procedure name: (menu path, image types, location)} from
        gimp-plugins-query for procedures matching `search`."""
        r = self.pdb("gimp-plugins-query", search)
        menus, types, locs, names = r[1], r[7], r[5], r[11]
        return {n: (m, t, l) for n, m, t, l in zip(names, menus, types, locs)}


# ---------------------------------------------------------------------------
# Expectations for table-driven calls.

class Expect:
    """What a PDB call should end in.  status: "success", "cancel",
    "calling-error", "execution-error".  message: text that must follow ": "
    in the error.  changes: whether the drawable may change (True: must,
    False: must not, None: either)."""

    def __init__(self, status, message=None, changes=None):
        self.status, self.message, self.changes = status, message, changes

    def __repr__(self):
        return "Expect(%s, message=%r, changes=%r)" % (self.status, self.message, self.changes)


def classify(ok, text, proc_display_name):
    """Map a Script-Fu (ok, text) reply of a plug-in call to a status name and
    the error string the plug-in returned (or None)."""
    if ok:
        t = text.strip()
        if t.endswith("(#f)") or t == "#f":
            return "cancel", None
        return "success", None
    head = "Procedure execution of %s failed" % proc_display_name
    if NO_RETURN_VALUES in text:
        return "crash", None
    if head + " on invalid input arguments" in text:
        rest = text.split(head + " on invalid input arguments", 1)[1]
        return "calling-error", _error_string(rest)
    if head in text:
        return "execution-error", _error_string(text.split(head, 1)[1])
    return "scheme-error", text.strip()


def _error_string(rest):
    rest = rest.rstrip()
    if rest.startswith(": "):
        return rest[2:]
    return None


class Outcome:
    """What one call did: status name, error string, changed pixels per
    watched drawable, and what GIMP printed on stderr meanwhile."""

    def __init__(self, status, message, changed, stderr, text):
        self.status, self.message = status, message
        self.changed, self.stderr, self.text = changed, stderr, text

    def __repr__(self):
        return "Outcome(%s, %r, changed=%s)" % (
            self.status, self.message, {d: len(c) for d, c in self.changed.items()})


def run_case(session, proc, args, types=None, watch=(), timeout=None):
    """Call `proc` and observe it.  With `types` (one letter per argument,
    see GimpSession.raw_call) the call goes through the test caller and may
    have any number of arguments; otherwise through Script-Fu.  `watch`
    lists drawables whose pixels are compared before and after."""
    before = {d: session.read_pixels(d) for d in watch}
    mark = session.stderr_mark()
    if types is None:
        ok, text = session.eval(call_text(proc, *args), timeout)
        status, message = classify(ok, text, proc)
    else:
        status, _, message = session.raw_call(proc, types, args, timeout)
        message, text = message or None, message
    stderr = session.stderr_since(mark)
    changed = {d: session.read_pixels(d).changed(before[d]) for d in watch}
    return Outcome(status, message, changed, stderr, text)


def check_outcome(tc, session, out, expect, label=""):
    """Assert an Outcome against an Expect; GIMP must still answer and no
    CRITICAL may have been printed."""
    where = (label + ": ") if label else ""
    tc.assertEqual(out.status, expect.status, where + "status (%r)" % (out.text,))
    if expect.message is not None:
        tc.assertEqual(out.message, expect.message, where + "error string")
    for d, changed in out.changed.items():
        if expect.changes is False:
            tc.assertEqual(len(changed), 0, where + "drawable %d changed" % d)
        elif expect.changes is True:
            tc.assertGreater(len(changed), 0, where + "drawable %d unchanged" % d)
    tc.assertNotIn("CRITICAL", out.stderr, where + "CRITICAL on stderr")
    tc.assertTrue(session.alive(), where + "GIMP ended")
    tc.assertEqual(session.eval("(+ 40 2)"), (True, "42"), where + "GIMP not answering")


# ---------------------------------------------------------------------------
# Float32 arithmetic, for expected values.

def f32(x):
    """Round a Python float to the nearest IEEE single (as a C float store;
    beyond the float range, the infinity of its sign)."""
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


# ---------------------------------------------------------------------------
# Test programs.

class Config:
    build_dir = None
    artifacts = None


def _env_name(exe):
    return "QUILLMOOR_" + exe.replace("quillmoor-", "").upper().replace("-", "_")


def plugin_path(exe, subdir=None):
    """Path of a built plug-in executable: from QUILLMOOR_<NAME> (set by
    --plugin NAME=PATH) or from the build folder's plugins/<subdir>/<exe>;
    None when it does not exist."""
    path = os.environ.get(_env_name(exe))
    if not path and Config.build_dir:
        sub = subdir or exe.replace("quillmoor-", "")
        path = os.path.join(Config.build_dir, "plugins", sub, exe)
        if not os.path.exists(path):
            path = os.path.join(Config.build_dir, "tests", "gimp", exe)
    return path if path and os.access(path, os.X_OK) else None


def plugins(*exes):
    """{exe: path} for the given plug-ins plus the test caller when built.
    A missing plug-in raises unittest.SkipTest."""
    out = {}
    for exe in exes:
        path = plugin_path(exe)
        if path is None:
            raise unittest.SkipTest(exe + " is not built")
        out[exe] = path
    caller = plugin_path("quillmoor-test-caller")
    if caller:
        out["quillmoor-test-caller"] = caller
    return out


def main(argv=None):
    """Entry for a test file: --build-dir DIR [--artifacts DIR] [--plugin
    NAME=PATH ...] then unittest's own arguments."""
    ap = argparse.ArgumentParser(add_help=False)
    ap.add_argument("--build-dir", default=os.environ.get("QUILLMOOR_BUILD_DIR"))
    ap.add_argument("--artifacts", default=os.environ.get("QUILLMOOR_ARTIFACTS"))
    ap.add_argument("--plugin", action="append", default=[])
    args, rest = ap.parse_known_args(sys.argv[1:] if argv is None else argv)
    if args.build_dir is None:
        here = os.path.dirname(os.path.abspath(__file__))
        args.build_dir = os.path.join(os.path.dirname(os.path.dirname(here)), "build")
    Config.build_dir = os.path.abspath(args.build_dir)
    Config.artifacts = os.path.abspath(args.artifacts or os.path.join(Config.build_dir, "test-artifacts"))
    for item in args.plugin:
        name, _, path = item.partition("=")
        os.environ[_env_name(name)] = os.path.abspath(path)
    os.makedirs(Config.artifacts, exist_ok=True)
    try:
        unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2)
    finally:
        _stop_all()
