#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Debian package round trip: `cpack -G DEB` from a build for /usr,
`apt-get install ./quillmoor_*.deb`, GIMP finds the plug-ins in its system
folder and a dialog speaks German with its Help opening the installed page,
then `apt-get remove quillmoor` leaves no file behind.

    test_deb.py --work-dir DIR --stage package|round-trip [unittest arguments]

"package" builds the .deb (no root needed); "round-trip" installs it and
needs root, dpkg and apt-get, and skips otherwise.  The round trip changes
the system's plug-in folder, so it runs alone (RUN_SERIAL); on a machine
shared with other GIMP users set QUILLMOOR_NO_SYSTEM_INSTALL=1 to skip it.
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qminstall as qi  # noqa: E402

q = qi.q
SKIPPED = 77    # CTest's SKIP_RETURN_CODE for these tests
WORK = None
ARTIFACTS = None
PACKAGE = "quillmoor"


def build_dir():
    return os.path.join(WORK, "build")


def package_files():
    return sorted(glob.glob(os.path.join(build_dir(), "quillmoor_*.deb")))


def installed_version():
    r = subprocess.run(["dpkg-query", "-W", "-f=${Status} ${Version}", PACKAGE],
                       capture_output=True, text=True)
    return r.stdout if r.returncode == 0 and "install ok installed" in r.stdout else None


COPYRIGHT = "/usr/share/doc/quillmoor/copyright"
DEP5 = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


def check_copyright(test, text):
    """text is a machine-readable Debian copyright file that puts the
    whole work under GPL-3.0-or-later and gives every licence it names."""
    paragraphs = []
    for block in text.strip("\n").split("\n\n"):
        fields, name = {}, None
        for line in block.split("\n"):
            if line[:1] in (" ", "\t"):
                test.assertIsNotNone(name, block)
                fields[name] += "\n" + line.strip()
            else:
                name, _, value = line.partition(":")
                test.assertTrue(_, "not a field: %r" % line)
                fields[name] = value.strip()
        paragraphs.append(fields)
    test.assertEqual(paragraphs[0].get("Format"), DEP5)
    files = [p for p in paragraphs[1:] if "Files" in p]
    test.assertEqual(files[0]["Files"], "*")
    test.assertEqual(files[0]["License"], "GPL-3+")
    texts = {p["License"].split("\n")[0]: p["License"] for p in paragraphs[1:]
             if "Files" not in p}
    for p in files:
        test.assertTrue(p.get("Copyright"), p)
        short = p["License"].split("\n")[0]
        body = texts.get(short, p["License"])
        test.assertIn("/usr/share/common-licenses/GPL-%s" % short[4], body, short)


class PackageTest(unittest.TestCase):
    def test_package_holds_the_plugins_for_gimp_under_usr(self):
        if not shutil.which("dpkg-deb"):
            self.skipTest("no dpkg-deb")
        build = build_dir()
        for old in package_files():
            os.unlink(old)
        qi.run(["cmake", "-S", qi.SOURCE, "-B", build, "-DCMAKE_INSTALL_PREFIX=/usr",
                "-DQUILLMOOR_USER_INSTALL=OFF", "-DBUILD_TESTING=OFF",
                "-DQUILLMOOR_BUILD_BENCH=OFF"])
        qi.run(["cmake", "--build", build, "-j%d" % max(2, os.cpu_count() or 2)], timeout=900)
        qi.run(["cpack", "-G", "DEB"], cwd=build)
        debs = package_files()
        self.assertEqual(len(debs), 1, debs)
        fields = {k: qi.run(["dpkg-deb", "-f", debs[0], k]).strip()
                  for k in ("Package", "Depends", "Architecture")}
        self.assertEqual(fields["Package"], PACKAGE)
        self.assertRegex(fields["Depends"], r"(^|, )gimp \(>= 2\.10\)")
        contents = qi.run(["dpkg-deb", "-c", debs[0]])
        files = sorted(line.split()[-1].lstrip(".") for line in contents.splitlines()
                       if not line.startswith("d"))
        plugin_dir = os.path.join(qi.run(["gimptool-2.0", "--gimpplugindir"]).strip(), "plug-ins")
        for exe, package in qi.PLUGINS.items():
            with self.subTest(exe=exe):
                self.assertIn(os.path.join(plugin_dir, exe, exe), files)
                self.assertIn("/usr/share/%s/help/en/gimp-help.xml" % package, files)
                self.assertIn("/usr/share/quillmoor/locale/de/LC_MESSAGES/%s.mo" % package,
                              files)
        self.assertIn("/usr/share/quillmoor/locale/fr/LC_MESSAGES/%s.mo" % qi.TEXT_DOMAIN, files)
        # The plug-ins and their data, and the command line with its manual
        # page: no test helpers or other tools of the project, and nothing in
        # the shared locale folder, where the template's text domain of
        # other plug-ins lives.
        # The GEGL operations in GEGL's module folder, with their catalogues.
        gegl_dir = subprocess.run(["pkg-config", "--variable=pluginsdir", "gegl-0.4"],
                                  capture_output=True, text=True).stdout.strip()
        if gegl_dir:
            self.assertIn(gegl_dir + "/quillmoor-gegl.so", files)
            self.assertIn(gegl_dir + "/quillmoor-locale/de/LC_MESSAGES/%s.mo"
                          % qi.TEXT_DOMAIN, files)
        outside = [f for f in files if not f.startswith(plugin_dir + "/")
                   and not f.startswith("/usr/share/quillmoor/locale/")
                   and not f.startswith("/usr/share/Quillmoor-")
                   and not (gegl_dir and (f == gegl_dir + "/quillmoor-gegl.so"
                                          or f.startswith(gegl_dir + "/quillmoor-locale/")))]
        self.assertEqual(outside, sorted(qi.RENDER_FILES + (COPYRIGHT,)))
        check_copyright(self, qi.run(["sh", "-c", 'dpkg-deb --fsys-tarfile "$1" | tar -xOf - ".$2"',
                                      "sh", debs[0], COPYRIGHT]))
        # dpkg-shlibdeps saw the command line's image library too.
        if qi.read_cache(build).get("QUILLMOOR_DPKG_SHLIBDEPS", "").startswith("/"):
            self.assertRegex(fields["Depends"], r"libgdk-pixbuf")


class RoundTripTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0 or not (shutil.which("dpkg") and shutil.which("apt-get")):
            raise unittest.SkipTest("needs root, dpkg and apt-get")
        if os.environ.get("QUILLMOOR_NO_SYSTEM_INSTALL") == "1":
            raise unittest.SkipTest("QUILLMOOR_NO_SYSTEM_INSTALL=1")
        if installed_version():
            raise unittest.SkipTest("quillmoor is already installed on this system; left alone")
        debs = package_files()
        if len(debs) != 1:
            raise unittest.SkipTest("no package built (install.deb.package)")
        cls.deb = debs[0]
        cls.files = [line for line in qi.run(["dpkg-deb", "-c", cls.deb]).splitlines()
                     if not line.startswith("d")]
        cls.files = sorted(line.split()[-1].lstrip(".") for line in cls.files)

    def apt(self, *args):
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        return qi.run(["apt-get", "-y", "--no-install-recommends"] + list(args), env=env,
                      timeout=600)

    def test_install_use_and_remove(self):
        try:
            self.apt("install", self.deb)
            self.assertIsNotNone(installed_version())
            for path in self.files:
                self.assertTrue(os.path.isfile(path), path)
            self.check_gimp_uses_the_system_install()
            qi.check_render_install(self, "/usr/bin/quillmoor-render",
                                    "/usr/share/man/man1/quillmoor-render.1.gz",
                                    os.path.join(WORK, "render"))
        finally:
            if installed_version():
                self.apt("remove", PACKAGE)
        self.assertIsNone(installed_version())
        self.assertEqual([p for p in self.files if os.path.exists(p)], [])
        for package in qi.PLUGINS.values():
            self.assertFalse(os.path.exists("/usr/share/" + package))

    def check_gimp_uses_the_system_install(self):
        # A profile without plug-ins: GIMP must find the system's.
        root = qi.fresh_dir(os.path.join(WORK, "profile"))
        env = qi.first_started(qi.user_env(root))
        log = os.path.join(root, "opened-help.txt")
        qi.install_help_recorder(env, log)
        self.assertFalse(os.path.exists(os.path.join(env["GIMP2_DIRECTORY"], "plug-ins",
                                                     "quillmoor-grass")))
        keep = {k: env[k] for k in ("HOME", "GIMP2_DIRECTORY", "XDG_CONFIG_HOME",
                                    "XDG_CACHE_HOME", "XDG_DATA_HOME")}
        with q.GimpSession(ui=True, env=dict(keep, LANGUAGE="de"), name="deb",
                           artifacts=ARTIFACTS) as s:
            for proc in ("Quillmoor_Grass", "Quillmoor_Sprawl", "Quillmoor_Blob",
                         "Quillmoor_Colors"):
                self.assertTrue(s.proc_exists(proc), proc)
            qi.check_dialog(self, s, "quillmoor-grass", "Quillmoor: Gras-Tarnfilter",
                            "/usr/share/Quillmoor-Grass/help/de/index.html", log)

if __name__ == "__main__":
    ap = argparse.ArgumentParser(add_help=False)
    ap.add_argument("--work-dir", required=True)
    ap.add_argument("--artifacts")
    ap.add_argument("--stage", choices=("package", "round-trip"), required=True)
    args, rest = ap.parse_known_args()
    WORK = os.path.abspath(args.work_dir)
    ARTIFACTS = os.path.abspath(args.artifacts or os.path.join(WORK, "artifacts"))
    os.makedirs(ARTIFACTS, exist_ok=True)
    test = "PackageTest" if args.stage == "package" else "RoundTripTest"
    try:
        result = unittest.main(argv=[sys.argv[0], test] + rest, verbosity=2,
                               exit=False).result
    finally:
        q._stop_all()
    if not result.wasSuccessful():
        sys.exit(1)
    # Nothing but skips is reported to CTest as skipped (its SKIP_RETURN_CODE),
    # not as passed.
    sys.exit(SKIPPED if result.testsRun <= len(result.skipped) else 0)
