# SPDX-License-Identifier: GPL-3.0-or-later
"""Drive the real GIMP 3 of a Debian tree from the host's tests: GIMP 3.0
in Debian 13 (--suite trixie, the default) or GIMP 3.2 in Debian 14
(--suite forky).

The trees come from scripts/gimp3-tree.sh (made when missing).  The
plug-ins are built in the Debian 13 tree into <build>/gimp3-tree, once for
all tests that run at the same time, and run in either tree: a plug-in
built against libgimp 3.0 is to run in every GIMP 3.  Each test file gets
a work folder, seen as /scratch inside the tree, with its GIMP profiles;
batch scripts run in gimp-console's Python-Fu and hand back JSON.  Every
process started inside the tree ends with the tree command (its PID
namespace).

QUILLMOOR_SKIP_GIMP3=1 skips these tests (exit 77, CTest's skip code).
"""

import argparse
import fcntl
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKOUT = os.path.dirname(os.path.dirname(HERE))
TREE_SCRIPT = os.path.join(CHECKOUT, "scripts", "gimp3-tree.sh")
SKIPPED = 77


def filter_names():
    """The filters of the one list, cmake/QuillmoorFilters.cmake."""
    with open(os.path.join(CHECKOUT, "cmake", "QuillmoorFilters.cmake")) as f:
        return re.search(r"^set\(QUILLMOOR_FILTERS ([^)]*)\)$", f.read(), re.M).group(1).split()


PLUGINS = tuple("quillmoor-" + name for name in filter_names()) + ("quillmoor-colors",)
MEMORY_MESSAGE = ("Error: A problem has been encountered within this plugin.  "
                  "The problem was probably due to an error in memory allocation.")


# Per suite: the GIMP it has, whose version names its profile folder and
# its programs, and the tests' name prefix.
SUITES = {"trixie": ("3.0", "gimp3"), "forky": ("3.2", "gimp32")}
BUILD_SUITE = "trixie"


class Config:
    suite = BUILD_SUITE   # the tree GIMP runs in
    gimp_version = SUITES[BUILD_SUITE][0]
    build_dir = None      # the host build folder
    artifacts = None
    render = None         # quillmoor-render on the host, when given
    keep = False


def skip_reason():
    if os.environ.get("QUILLMOOR_SKIP_GIMP3") == "1":
        return "QUILLMOOR_SKIP_GIMP3=1"
    if os.geteuid() != 0:
        return "the Debian trees need root"
    for tool in ("mmdebstrap", "unshare", "chroot"):
        if shutil.which(tool) is None:
            return tool + " is not installed"
    return None


def tree(binds, *command, env=(), timeout=600, input=None, scratch=False, suite=None):
    """Runs command in the tree of suite (the tests' own by default); binds
    is a list of (host, inside).  With scratch, what command writes into
    the tree itself is thrown away."""
    args = [TREE_SCRIPT, "--suite", suite or Config.suite, "run"] + (["--scratch"] if scratch else [])
    for host, inside in binds:
        args += ["--bind", "%s:%s" % (host, inside)]
    args += ["--"] + ["%s=%s" % kv for kv in env] + list(command)
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout,
                          input=input, stdin=None if input else subprocess.DEVNULL)


def tree_build_dir():
    return os.path.join(Config.build_dir, "gimp3-tree")


def console():
    """The tree's gimp-console (gimp-console-3.0 or -3.2)."""
    return "gimp-console-" + Config.gimp_version


def build_plugins():
    """Builds the GIMP 3 plug-ins in the Debian 13 tree; one builder at a
    time."""
    out = tree_build_dir()
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(Config.build_dir, "gimp3-tree.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        r = tree([(out, "/build")], "sh", "-c",
                 "cmake -S /src -B /build -DBUILD_TESTING=OFF "
                 "-DQUILLMOOR_BUILD_BENCH=OFF -DQUILLMOOR_BUILD_RENDER=OFF >/build/configure.log 2>&1 "
                 "|| { cat /build/configure.log; exit 1; }; "
                 "cmake --build /build -j%d" % (os.cpu_count() or 2), timeout=1800,
                 suite=BUILD_SUITE)
        if r.returncode != 0:
            raise RuntimeError("building the GIMP 3 plug-ins failed:\n"
                               + r.stdout[-4000:] + r.stderr[-4000:])


def artifact_prefix():
    return SUITES[Config.suite][1]


class Gimp3:
    """A work folder with GIMP 3 profiles; batch() runs one gimp-console."""

    def __init__(self, name):
        self.name = name
        self.work = tempfile.mkdtemp(prefix="quillmoor-%s-%s-" % (artifact_prefix(), name))
        self.count = 0

    def close(self):
        if not Config.keep:
            shutil.rmtree(self.work, True)

    def binds(self):
        return [(tree_build_dir(), "/build"), (self.work, "/scratch")]

    def profile(self, name):
        """/scratch/<name> inside: a profile with the plug-ins installed."""
        root = os.path.join(self.work, name)
        plug_ins = os.path.join(root, ".config", "GIMP", Config.gimp_version, "plug-ins")
        if not os.path.isdir(plug_ins):
            os.makedirs(plug_ins)
            for exe in PLUGINS:
                shutil.copytree(os.path.join(tree_build_dir(), "gimp3", "plug-ins", exe),
                                os.path.join(plug_ins, exe))
            with open(os.path.join(root, ".config", "GIMP", Config.gimp_version, "gimprc"),
                      "w") as f:
                f.write("(show-welcome-dialog no)\n(show-tips no)\n(check-updates no)\n"
                        "(restore-session no)\n(save-session-info no)\n")
        return "/scratch/" + name

    def profile_file(self, profile, *parts):
        """Host path of a file in a profile's GIMP folder."""
        return os.path.join(self.work, profile, ".config", "GIMP", Config.gimp_version, *parts)

    def batch(self, code, profile="profile", env=(), timeout=300, lang=None):
        """Runs code in Python-Fu (inside.py's helpers loaded); returns
        (result, completed process).  The result is what code passed to
        done(), or None."""
        self.count += 1
        home = self.profile(profile)
        script = os.path.join(self.work, "batch-%d.py" % self.count)
        result = os.path.join(self.work, "result-%d.json" % self.count)
        with open(script, "w") as f:
            f.write('exec(open("/src/tests/gimp3/inside.py").read())\n' + code)
        env = [("HOME", home), ("XDG_CONFIG_HOME", home + "/.config"),
               ("QM_RESULT", "/scratch/result-%d.json" % self.count)] + list(env)
        if lang:
            env += [("LANG", lang), ("LANGUAGE", lang.split(".")[0])]
        r = tree(self.binds(), console(), "-i", "-n", "--quit",
                 "--batch-interpreter=python-fu-eval",
                 "-b", 'exec(open("/scratch/batch-%d.py").read())' % self.count,
                 env=env, timeout=timeout)
        out = None
        if os.path.exists(result):
            with open(result) as f:
                out = json.load(f)
        if Config.artifacts:
            os.makedirs(Config.artifacts, exist_ok=True)
            with open(os.path.join(Config.artifacts, "%s-%s-%d.log"
                                   % (artifact_prefix(), self.name, self.count)), "w") as f:
                f.write(code + "\n---- stdout\n" + r.stdout + "\n---- stderr\n" + r.stderr)
        return out, r

    def ui(self, code, steps, profile="profile", env=(), timeout=400):
        """Runs code as the batch of GIMP 3's user interface under an Xvfb
        of its own, while uidriver.py takes steps; returns (result,
        report, GIMP's log).  code may leave a window for the steps, e.g. a
        filter's dialog run interactively."""
        self.count += 1
        home = self.profile(profile)
        folder = os.path.join(self.work, "ui-%d" % self.count)
        os.makedirs(folder)
        script = os.path.join(self.work, "batch-%d.py" % self.count)
        result = os.path.join(self.work, "result-%d.json" % self.count)
        with open(script, "w") as f:
            f.write('exec(open("/src/tests/gimp3/inside.py").read())\n' + code)
        plan = {"batch": 'exec(open("/scratch/batch-%d.py").read())' % self.count,
                "gimp": "gimp-" + Config.gimp_version,
                "env": dict(env), "steps": steps}
        with open(os.path.join(folder, "steps.json"), "w") as f:
            json.dump(plan, f)
        env = [("HOME", home), ("XDG_CONFIG_HOME", home + "/.config"),
               ("QM_RESULT", "/scratch/result-%d.json" % self.count)]
        r = tree(self.binds(), "python3", "/src/tests/gimp3/uidriver.py",
                 "/scratch/ui-%d/steps.json" % self.count, env=env, timeout=timeout)
        out = report = None
        if os.path.exists(result):
            with open(result) as f:
                out = json.load(f)
        if os.path.exists(os.path.join(folder, "ui-report.json")):
            with open(os.path.join(folder, "ui-report.json")) as f:
                report = json.load(f)
        log = ""
        if os.path.exists(os.path.join(folder, "gimp-ui.log")):
            with open(os.path.join(folder, "gimp-ui.log")) as f:
                log = f.read()
        if Config.artifacts:
            os.makedirs(Config.artifacts, exist_ok=True)
            dest = os.path.join(Config.artifacts, "%s-%s-ui-%d"
                                % (artifact_prefix(), self.name, self.count))
            shutil.rmtree(dest, True)
            shutil.copytree(folder, dest)
        return out, report, log + r.stdout + r.stderr

    def host_path(self, inside):
        assert inside.startswith("/scratch/")
        return os.path.join(self.work, inside[len("/scratch/"):])


class TestCase(unittest.TestCase):
    """One Gimp3 work folder per test class."""

    @classmethod
    def setUpClass(cls):
        cls.gimp = Gimp3(cls.__name__)

    @classmethod
    def tearDownClass(cls):
        cls.gimp.close()

    def batch_ok(self, code, **kw):
        out, r = self.gimp.batch(code, **kw)
        self.assertEqual(r.returncode, 0, r.stderr[-3000:])
        self.assertIsNotNone(out, r.stderr[-3000:])
        return out


def main():
    ap = argparse.ArgumentParser(add_help=False)
    ap.add_argument("--build-dir", required=True)
    ap.add_argument("--artifacts")
    ap.add_argument("--render")
    ap.add_argument("--suite", choices=sorted(SUITES), default=BUILD_SUITE)
    ap.add_argument("--keep", action="store_true")
    args, rest = ap.parse_known_args()
    reason = skip_reason()
    if reason:
        print("skipped: " + reason)
        sys.exit(SKIPPED)
    Config.suite = args.suite
    Config.gimp_version = SUITES[args.suite][0]
    Config.build_dir = os.path.abspath(args.build_dir)
    Config.artifacts = args.artifacts and os.path.abspath(args.artifacts)
    Config.render = args.render and os.path.abspath(args.render)
    Config.keep = args.keep
    build_plugins()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
