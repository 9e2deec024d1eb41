#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The install layout without GIMP: a staged install puts every file where
the plug-ins look for it, the catalogues translate every text, the help
pages are mapped and complete, and the directories follow the prefix.

    test_layout.py --build-dir BUILD [unittest arguments]
"""

import argparse
import gettext
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qminstall as qi  # noqa: E402
sys.path.insert(0, os.path.join(qi.SOURCE, "tests", "gimp"))
from qmfilters import PRESETS  # noqa: E402

BUILD = None


class StagedInstallTest(unittest.TestCase):
    """DESTDIR=stage cmake --install BUILD --component plugins"""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="quillmoor-stage-")
        cls.stage = cls.tmp.name
        cls.cache = qi.read_cache(BUILD)
        env = dict(os.environ, DESTDIR=cls.stage)
        qi.run(["cmake", "--install", BUILD, "--component", "plugins"], env=env)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def staged(self, path):
        return os.path.join(self.stage, path.lstrip("/"))

    def dirs(self):
        return (self.cache["QUILLMOOR_PLUGIN_DIR"], self.cache["QUILLMOOR_LOCALE_DIR"],
                self.cache["QUILLMOOR_DATA_ROOT"])

    def test_nothing_lands_outside_the_three_directories(self):
        roots = [self.staged(d) + os.sep for d in self.dirs()]
        for top, _, files in os.walk(self.stage):
            for name in files:
                path = os.path.join(top, name)
                self.assertTrue(any(path.startswith(r) for r in roots), path)

    def test_each_plugin_in_its_own_folder_looking_where_its_files_are(self):
        plugin_dir, locale_dir, data_root = self.dirs()
        for exe, package in qi.PLUGINS.items():
            with self.subTest(exe=exe):
                path = self.staged(os.path.join(plugin_dir, exe, exe))
                self.assertTrue(os.access(path, os.X_OK), path + " is not an executable")
                with open(path, "rb") as f:
                    head = f.read(4)
                    f.seek(0)
                    binary = f.read()
                self.assertEqual(head, b"\x7fELF")
                # The directories fixed into the plug-in are the installed ones.
                self.assertIn(locale_dir.encode() + b"\0", binary)
                self.assertIn(os.path.join(data_root, package).encode() + b"\0", binary)
                self.assertTrue(os.path.isdir(self.staged(os.path.join(data_root, package, "help"))))

    def test_catalogues_translate_every_text_and_each_menu_label(self):
        locale_dir = self.staged(self.cache["QUILLMOOR_LOCALE_DIR"])
        msgids = qi.pot_msgids(os.path.join(qi.SOURCE, "po", qi.TEXT_DOMAIN + ".pot"))
        self.assertIn("Quillmoor: Grass Camouflage Filter", msgids)
        for lang in qi.linguas():
            with self.subTest(lang=lang):
                missing = [m for m in msgids
                           if qi.translate(locale_dir, qi.TEXT_DOMAIN, lang, m) == m]
                self.assertEqual(missing, [], "untranslated in " + lang)
                for domain, label in qi.MENU_LABELS.items():
                    self.assertNotEqual(qi.translate(locale_dir, domain, lang, label), label,
                                        "%s menu label in %s" % (domain, lang))
                    # A menu catalogue holds what GIMP translates in it, the
                    # label and the blurb, and nothing else.
                    path = os.path.join(locale_dir, lang, "LC_MESSAGES", domain + ".mo")
                    with open(path, "rb") as f:
                        count = struct.unpack("<I", f.read(12)[8:12])[0]
                        f.seek(0)
                        msgids = set(gettext.GNUTranslations(f)._catalog) - {""}
                    self.assertEqual(count, 3, path + ": header, label and blurb")
                    blurb = (msgids - {label}).pop()
                    self.assertIn("camouflage", blurb)
                    self.assertNotEqual(qi.translate(locale_dir, domain, lang, blurb), blurb)
        # The texts a user sees first, spelled out.
        grass = "Quillmoor: Grass Camouflage Filter"
        for lang, domain, msgid, text in (
                ("de", qi.TEXT_DOMAIN, grass, "Quillmoor: Gras-Tarnfilter"),
                ("fr", qi.TEXT_DOMAIN, grass, "Quillmoor : filtre de camouflage Herbe"),
                ("de", "Quillmoor-Grass", "Grass", "Gras"),
                ("fr", "Quillmoor-Colors", "Assign Colors", "Attribuer les couleurs")):
            self.assertEqual(qi.translate(locale_dir, domain, lang, msgid), text)

    def test_help_domain_maps_the_dialog_help_id_to_a_complete_page(self):
        data_root = self.staged(self.cache["QUILLMOOR_DATA_ROOT"])
        pictures = 0
        for exe, package in qi.PLUGINS.items():
            help_dir = os.path.join(data_root, package, "help")
            for locale in qi.HELP_LOCALES:
                with self.subTest(exe=exe, locale=locale):
                    page, refs = qi.help_page(help_dir, locale)
                    self.assertTrue(os.path.isfile(page), page)
                    with open(page, encoding="utf-8") as f:
                        text = f.read()
                    self.assertIn('<html lang="%s">' % locale, text)
                    images = [l for l in qi.local_links(page) if l.endswith(".png")]
                    self.assertTrue(images, page + " shows no picture")
                    for target in qi.local_links(page):
                        self.assertTrue(os.path.isfile(target), "%s links to missing %s"
                                        % (page, os.path.relpath(target, data_root)))
                    for image in images:
                        with open(image, "rb") as f:
                            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n", image)
            pictures += sum(os.path.getsize(os.path.join(top, n))
                            for top, _, names in os.walk(os.path.join(help_dir, "images"))
                            for n in names)
        self.assertLess(pictures, 400 * 1024, "help pictures should stay small")


    def test_help_pages_say_which_dialogs_darken(self):
        """The Brightness Offset row of each filter's page gives its
        dialog's range, and the pages of the filters whose dialog stops at
        0 name Grass as the one whose dialog darkens."""
        locale_dir = self.staged(self.cache["QUILLMOOR_LOCALE_DIR"])
        ranges = {"grass": "\u22121 \u2013 1", "sprawl": "0 \u2013 1", "blob": "0 \u2013 1"}
        for name, dialog_range in ranges.items():
            for locale in qi.HELP_LOCALES:
                with self.subTest(filter=name, locale=locale):
                    def tr(domain, msgid):
                        return qi.translate(locale_dir, domain, locale, msgid)
                    with open(os.path.join(qi.SOURCE, "help", name, locale, "index.html"),
                              encoding="utf-8") as f:
                        page = f.read()
                    rows = {m[0]: m[1:] for m in re.findall(
                        r"<tr><td>([^<]*)</td><td>([^<]*)</td><td>[^<]*</td><td>(.*?)</td></tr>",
                        page)}
                    got_range, effect = rows[tr(qi.TEXT_DOMAIN, "Brightness Offset")]
                    self.assertEqual(got_range, dialog_range)
                    if dialog_range.startswith("0"):
                        self.assertIn(tr("Quillmoor-Grass", "Grass"), effect)


    def test_palette_page_gives_each_named_palette_as_the_dialog_sets_it(self):
        locale_dir = self.staged(self.cache["QUILLMOOR_LOCALE_DIR"])
        for locale in qi.HELP_LOCALES:
            with self.subTest(locale=locale):
                with open(os.path.join(qi.SOURCE, "help", "colors", locale, "index.html"),
                          encoding="utf-8") as f:
                    page = f.read()
                table = re.search(r'<table class="presets">(.*?)</table>', page, re.S).group(1)
                rows = re.findall(r"<tr><td>([^<]*)</td>(.*?)</tr>", table)
                got = {}
                for label, cells in rows:
                    colours = re.findall(r"(\d+), (\d+), (\d+) <code>#([0-9a-f]{6})</code>", cells)
                    for r, g, b, hx in colours:
                        self.assertEqual(hx, "%02x%02x%02x" % (int(r), int(g), int(b)), label)
                    got[label] = tuple((int(r), int(g), int(b)) for r, g, b, _ in colours)
                want = {}
                for name, palette in PRESETS.items():
                    shown = qi.translate(locale_dir, qi.TEXT_DOMAIN, locale, name)
                    label = next(l for l in got if l.startswith(shown))
                    want[label] = palette
                self.assertEqual(got, want)


class RenderInstallTest(unittest.TestCase):
    """DESTDIR=stage cmake --install BUILD --component render: the command
    line and its manual page under the prefix, nothing else."""

    def test_command_line_and_manual_page_under_the_prefix(self):
        cache = qi.read_cache(BUILD)
        prefix = cache["CMAKE_INSTALL_PREFIX"]
        with tempfile.TemporaryDirectory(prefix="quillmoor-stage-") as stage:
            qi.run(["cmake", "--install", BUILD, "--component", "render"],
                   env=dict(os.environ, DESTDIR=stage))
            exe = os.path.join(prefix, "bin", "quillmoor-render")
            man = os.path.join(prefix, "share", "man", "man1", "quillmoor-render.1.gz")
            staged = [os.path.join(top, n)[len(stage):] for top, _, names in os.walk(stage)
                      for n in names]
            self.assertEqual(sorted(staged), sorted([exe, man]))
            qi.check_render_install(self, stage + exe, stage + man,
                                    os.path.join(stage, "work"))


class DirectoryChoiceTest(unittest.TestCase):
    """Configure-only runs: where a system and a per-user build install."""

    def configure(self, build, *args, env=None):
        qi.run(["cmake", "-S", qi.SOURCE, "-B", build, "-DBUILD_TESTING=OFF",
                "-DQUILLMOOR_BUILD_BENCH=OFF"] + list(args), env=env)
        c = qi.read_cache(build)
        return (c["QUILLMOOR_PLUGIN_DIR"], c["QUILLMOOR_LOCALE_DIR"], c["QUILLMOOR_DATA_ROOT"])

    def test_prefix_and_user_install_choose_the_directories(self):
        gimp_dir = subprocess.run(["gimptool-2.0", "--gimpplugindir"], capture_output=True,
                                  text=True).stdout.strip()
        with tempfile.TemporaryDirectory(prefix="quillmoor-configure-") as tmp:
            build = os.path.join(tmp, "build")
            env = qi.user_env(os.path.join(tmp, "user"))
            home, data = env["HOME"], env["XDG_DATA_HOME"]
            profile = env["GIMP2_DIRECTORY"]
            cases = [
                # The translations in a locale folder of Quillmoor's own,
                # never in the shared one, where any other plug-in made from
                # GIMP's template would overwrite them.
                (["-DCMAKE_INSTALL_PREFIX=/usr"],
                 (os.path.join(gimp_dir, "plug-ins"), "/usr/share/quillmoor/locale",
                  "/usr/share")),
                (["-DQUILLMOOR_USER_INSTALL=ON"],
                 (profile + "/plug-ins", data + "/quillmoor/locale", data)),
                # Switching back: the directories follow again.
                (["-DQUILLMOOR_USER_INSTALL=OFF", "-DCMAKE_INSTALL_PREFIX=/opt/q"],
                 ("/opt/q/lib/gimp/2.0/plug-ins", "/opt/q/share/quillmoor/locale",
                  "/opt/q/share")),
                # A directory given by hand stays as given, and the
                # translations follow the data.
                (["-DQUILLMOOR_DATA_ROOT=/srv/q", "-DCMAKE_INSTALL_PREFIX=/usr"],
                 (os.path.join(gimp_dir, "plug-ins"), "/srv/q/quillmoor/locale", "/srv/q")),
                (["-DQUILLMOOR_LOCALE_DIR=/srv/l", "-DCMAKE_INSTALL_PREFIX=/usr"],
                 (os.path.join(gimp_dir, "plug-ins"), "/srv/l", "/srv/q")),
            ]
            for args, expected in cases:
                with self.subTest(args=args):
                    self.assertEqual(self.configure(build, *args, env=env), expected)
            # Without GIMP2_DIRECTORY and XDG_DATA_HOME, GIMP's and XDG's defaults.
            del env["GIMP2_DIRECTORY"], env["XDG_DATA_HOME"]
            self.assertEqual(self.configure(os.path.join(tmp, "b2"), "-DQUILLMOOR_USER_INSTALL=ON", env=env),
                             (home + "/.config/GIMP/2.10/plug-ins",
                              home + "/.local/share/quillmoor/locale",
                              home + "/.local/share"))


class TemplateTest(unittest.TestCase):
    def test_template_is_current_and_catalogues_are_complete(self):
        with tempfile.TemporaryDirectory() as tmp:
            pot = os.path.join(tmp, "new.pot")
            with open(os.path.join(qi.SOURCE, "po", "POTFILES")) as f:
                files = [l.strip() for l in f if l.strip() and not l.startswith("#")]
            qi.run(["xgettext", "--from-code=UTF-8", "--language=C++", "--keyword=_",
                    "--keyword=N_", "-o", pot] + files, cwd=qi.SOURCE)
            fresh = set(qi.pot_msgids(pot))
        committed = set(qi.pot_msgids(os.path.join(qi.SOURCE, "po", qi.TEXT_DOMAIN + ".pot")))
        self.assertEqual(fresh - committed, set(), "texts missing from the template "
                         "(cmake --build BUILD --target quillmoor-pot)")
        self.assertEqual(committed - fresh, set(), "texts no longer in the sources")
        for lang in qi.linguas():
            with self.subTest(lang=lang):
                po = os.path.join(qi.SOURCE, "po", lang + ".po")
                out = subprocess.run(["msgfmt", "--check", "--statistics", "-o", os.devnull, po],
                                     capture_output=True, text=True)
                self.assertEqual(out.returncode, 0, out.stderr)
                self.assertNotIn("fuzzy", out.stderr)
                self.assertNotIn("untranslated", out.stderr)
                self.assertEqual(set(qi.pot_msgids(po)), committed)


if __name__ == "__main__":
    ap = argparse.ArgumentParser(add_help=False)
    ap.add_argument("--build-dir", required=True)
    args, rest = ap.parse_known_args()
    BUILD = os.path.abspath(args.build_dir)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
