# SPDX-License-Identifier: GPL-3.0-or-later
"""What the install tests share: the build's cache, commands, isolated
homes, the catalogues and help pages as installed, and the dialog checks
(translated title, Help leads to the page) in a real GIMP."""

import gettext
import gzip
import importlib.util
import os
import re
import shutil
import subprocess
import time
import urllib.parse
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))


def _load_qmgimp():
    path = os.path.join(SOURCE, "tests", "gimp", "qmgimp.py")
    found = importlib.util.spec_from_file_location("qmgimp", path)
    mod = importlib.util.module_from_spec(found)
    found.loader.exec_module(mod)
    return mod


q = _load_qmgimp()

PLUGINS = {  # executable: data directory name (also the menu domain)
    "quillmoor-grass": "Quillmoor-Grass",
    "quillmoor-sprawl": "Quillmoor-Sprawl",
    "quillmoor-blob": "Quillmoor-Blob",
    "quillmoor-colors": "Quillmoor-Colors",
}
MENU_LABELS = {"Quillmoor-Grass": "Grass", "Quillmoor-Sprawl": "Sprawl",
               "Quillmoor-Blob": "Blob", "Quillmoor-Colors": "Assign Colors"}
TEXT_DOMAIN = "gimp20-plugin-template"
HELP_ID = "plug-in-template"          # what the dialogs pass to the help system
LANGUAGES = ("de", "fr")
HELP_LOCALES = ("en", "de", "fr")
# The command line as a system install and the package place it.
RENDER_FILES = ("/usr/bin/quillmoor-render", "/usr/share/man/man1/quillmoor-render.1.gz")


def linguas():
    with open(os.path.join(SOURCE, "po", "LINGUAS")) as f:
        return [l.strip() for l in f if l.strip() and not l.startswith("#")]


def read_cache(build_dir):
    out = {}
    with open(os.path.join(build_dir, "CMakeCache.txt")) as f:
        for line in f:
            m = re.match(r"^([A-Za-z0-9_]+):[A-Z]+=(.*)$", line.rstrip("\n"))
            if m:
                out[m.group(1)] = m.group(2)
    return out


def run(cmd, env=None, cwd=None, timeout=600):
    """Run a command; its output on failure makes the error."""
    r = subprocess.run(cmd, env=env, cwd=cwd, capture_output=True, text=True,
                       timeout=timeout, stdin=subprocess.DEVNULL)
    if r.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s\n%s" % (
            " ".join(cmd), r.returncode, r.stdout[-3000:], r.stderr[-3000:]))
    return r.stdout


def fresh_dir(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def user_env(root):
    """An environment whose home, GIMP profile and XDG folders lie in root
    (the profile itself is not created: GIMP's first start does that)."""
    env = dict(os.environ)
    for var in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(var, None)
    for var, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                     ("XDG_CACHE_HOME", "cache"), ("XDG_DATA_HOME", "data")):
        env[var] = os.path.join(root, sub)
        os.makedirs(env[var], exist_ok=True)
    env["GIMP2_DIRECTORY"] = os.path.join(root, "gimp")
    env["LC_ALL"] = "C.UTF-8"
    env["LANGUAGE"] = ""
    return env


def first_started(env):
    """env after GIMP's first start has made its profile."""
    qmenv = dict(env)
    run(["timeout", "120", q.GIMP] + q.GIMP_FLAGS + ["-b", "(gimp-quit 0)"], env=qmenv,
        timeout=150)
    if not os.path.isdir(os.path.join(env["GIMP2_DIRECTORY"], "brushes")):
        raise AssertionError("GIMP's first start made no profile in " + env["GIMP2_DIRECTORY"])
    return env


# ---------------------------------------------------------------------------
# Installed files.

def translate(locale_dir, domain, lang, msgid):
    """msgid looked up as gettext does for LANGUAGE=lang."""
    t = gettext.translation(domain, localedir=locale_dir, languages=[lang], fallback=True)
    return t.gettext(msgid)


def pot_msgids(path):
    """The msgids of a .pot or .po file (header excluded)."""
    ids, cur, key = [], None, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            m = re.match(r'^(msgid|msgstr|msgctxt|msgid_plural)\s+"(.*)"$', line)
            if m:
                if key == "msgid" and m.group(1) != "msgid" and cur:
                    ids.append(cur)
                key, cur = m.group(1), _unquote(m.group(2))
            elif line.startswith('"') and key:
                cur += _unquote(line[1:-1])
    return ids


def _unquote(s):
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), s)


def help_page(help_dir, locale):
    """(page path, mapping) of a help domain's locale folder as GIMP's help
    system reads it: gimp-help.xml maps HELP_ID to a page."""
    tree = ET.parse(os.path.join(help_dir, locale, "gimp-help.xml"))
    root = tree.getroot()
    assert root.tag == "gimp-help", root.tag
    refs = {item.get("id"): item.get("ref") for item in root.iter("help-item")}
    return os.path.join(help_dir, locale, refs[HELP_ID]), refs


def local_links(page):
    """Relative src/href targets of an HTML page, as paths."""
    with open(page, encoding="utf-8") as f:
        text = f.read()
    out = []
    for target in re.findall(r'(?:src|href)="([^"#]+)"', text):
        if re.match(r"^[a-z]+:", target):
            continue
        out.append(os.path.normpath(os.path.join(os.path.dirname(page),
                                                 urllib.parse.unquote(target))))
    return out


def check_render_install(tc, exe, man_page, work):
    """The installed quillmoor-render runs and paints, and its manual page
    formats cleanly and documents every option that --help lists."""
    tc.assertTrue(os.access(exe, os.X_OK), exe + " is not an executable")
    help_text = run([exe, "--help"])
    fresh_dir(work)
    out = os.path.join(work, "canvas.png")
    run([exe, "blob", "--seed", "3", "--quiet", "--canvas", "24x16", out])
    with open(out, "rb") as f:
        tc.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n", out)
    with gzip.open(man_page, "rt", encoding="utf-8") as f:
        page = f.read()
    tc.assertTrue(page.startswith(".TH QUILLMOOR-RENDER 1 "), man_page)
    options = sorted(set(re.findall(r"^\s+(?:-\w, )?(--[a-z0-9-]+)", help_text, re.M)))
    tc.assertIn("--bright-offset", options)
    # roff spells a hyphen in an option as \-.
    missing = [o for o in options if o.replace("-", "\\-") not in page]
    tc.assertEqual(missing, [], "options of --help missing from " + man_page)
    if shutil.which("groff"):
        r = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z"], input=page,
                           capture_output=True, text=True)
        tc.assertEqual((r.returncode, r.stderr), (0, ""), man_page + " does not format cleanly")


# ---------------------------------------------------------------------------
# A real GIMP: dialogs and the help system.

def install_help_recorder(env, log):
    """Make the help system's web browser a recorder: GIMP is set to open
    help in the web browser (Debian ships no help browser plug-in), and the
    desktop's handler for HTML writes the address it is given to `log`."""
    apps = os.path.join(env["XDG_DATA_HOME"], "applications")
    os.makedirs(apps, exist_ok=True)
    script = os.path.join(apps, "quillmoor-record-help.sh")
    with open(script, "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s"\n' % log)
    os.chmod(script, 0o755)
    with open(os.path.join(apps, "quillmoor-record-help.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Record help\n"
                "Exec=%s %%u\nMimeType=text/html;\nNoDisplay=true\n" % script)
    with open(os.path.join(apps, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\ntext/html=quillmoor-record-help.desktop\n")
    with open(os.path.join(env["GIMP2_DIRECTORY"], "gimprc"), "a") as f:
        f.write("(help-browser web-browser)\n")


def _opened(log, count):
    if not os.path.exists(log):
        return []
    with open(log) as f:
        lines = [l.strip() for l in f if l.strip()]
    out = []
    for l in lines[count:]:
        if l.startswith("file://"):
            l = urllib.parse.unquote(urllib.parse.urlparse(l).path)
        out.append(os.path.normpath(l))
    return out


# Script-Fu calls that open each plug-in's dialog on image img, layer lyr.
DIALOG_CALLS = {
    "quillmoor-grass": "(Quillmoor-Grass 0 {img} {lyr} 30 3 20 1.0 0.0 0 0 0 0 0 0 0 0 0 0 0 0)",
    "quillmoor-sprawl": "(Quillmoor-Sprawl 0 {img} {lyr} 40 50 0.5 0.0 0 0 0 0 0 0 0 0 0 0 0 0)",
    "quillmoor-blob": "(Quillmoor-Blob 0 {img} {lyr} 40 40 0.5 0.1 0 0 0 0 0 0 0 0 0 0 0 0)",
    "quillmoor-colors": "(Quillmoor-Colors 0 {img} {lyr} 0 0 0 0 0 0 0 0 0 0 0 0)",
}


def check_dialog(tc, session, exe, title, page, log, shot=None):
    """Open exe's dialog; its window must be titled `title`, and its Help
    key (F1, the Help button's action) must make GIMP open `page`.  Then
    cancel it."""
    img, lyr = session.new_image(48, 32)
    pending = session.eval_async(DIALOG_CALLS[exe].format(img=img, lyr=lyr))
    try:
        wid = session.desktop.wait_window(title, timeout=30, alive=session.alive)
        if shot:
            session.desktop.screenshot(shot, wid)
        seen = len(_opened(log, 0))
        session.desktop.key(wid, "F1")
        deadline = time.time() + 20
        while time.time() < deadline and not _opened(log, seen):
            time.sleep(0.1)
        tc.assertEqual(_opened(log, seen), [os.path.normpath(page)],
                       "%s: the page GIMP opened for Help" % exe)
        session.desktop.key(wid, "Escape")
    finally:
        if not pending.done():
            for w in session.desktop.find_windows(title):
                session.desktop.key(w, "Escape")
        ok, text = pending.result(timeout=30)
    tc.assertTrue(ok and "#f" in text, "%s: the cancelled dialog returned %r" % (exe, text))
    session.delete_image(img)


def transient_for(desktop, wid):
    """The window that window wid is kept above (WM_TRANSIENT_FOR), or None."""
    out = desktop.run("xprop", "-id", str(wid), "WM_TRANSIENT_FOR").stdout
    m = re.search(r"window id # (0x[0-9a-fA-F]+)", out)
    return int(m.group(1), 16) if m else None


def pluginrc_domains(profile):
    """{plug-in file name: (locale dir, help URI)} as GIMP recorded the
    registrations of query in the profile's pluginrc."""
    with open(os.path.join(profile, "pluginrc"), encoding="utf-8", errors="replace") as f:
        text = f.read()
    out = {}
    for block in re.split(r"\(plug-in-def ", text)[1:]:
        name = os.path.basename(re.match(r'"([^"]+)"', block).group(1))
        loc = re.search(r'\(locale-def "[^"]*" "([^"]+)"\)', block)
        hlp = re.search(r'\(help-def "[^"]*" "([^"]+)"\)', block)
        out[name] = (loc and loc.group(1), hlp and hlp.group(1))
    return out
