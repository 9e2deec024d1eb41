#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The per-user install end to end: scripts/install-user.sh into a home of
its own, then a real GIMP (full interface, Xvfb) using that profile shows
each dialog in German, French and, for a language without a catalogue, in
English, and its Help key opens the installed page in the dialog's
language; then --uninstall removes everything it installed and nothing else.

    test_user_install.py --work-dir DIR [--artifacts DIR] [unittest arguments]

DIR keeps the build folder between runs (the paths fixed into the plug-ins
stay the same, so a second run rebuilds nothing).
"""

import argparse
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qminstall as qi  # noqa: E402

q = qi.q
WORK = None
ARTIFACTS = None
SCRIPT = os.path.join(qi.SOURCE, "scripts", "install-user.sh")

TITLES = {
    "de": {"quillmoor-grass": "Quillmoor: Gras-Tarnfilter",
           "quillmoor-sprawl": "Quillmoor: Geflecht-Tarnfilter",
           "quillmoor-blob": "Quillmoor: Flecken-Tarnfilter",
           "quillmoor-colors": "Quillmoor: Farbwerte zuweisen"},
    "fr": {"quillmoor-grass": "Quillmoor : filtre de camouflage Herbe",
           "quillmoor-sprawl": "Quillmoor : filtre de camouflage Ramifications",
           "quillmoor-blob": "Quillmoor : filtre de camouflage Taches",
           "quillmoor-colors": "Quillmoor : attribuer les valeurs de couleur"},
    # No catalogue and no pages: English texts, the English page.
    "es": {"quillmoor-grass": "Quillmoor: Grass Camouflage Filter",
           "quillmoor-colors": "Quillmoor: Assign Color Values"},
}
HELP_LOCALE = {"de": "de", "fr": "fr", "es": "en"}


class UserInstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = qi.fresh_dir(os.path.join(WORK, "user"))
        cls.env = qi.user_env(cls.root)
        cls.profile = cls.env["GIMP2_DIRECTORY"]
        cls.data = cls.env["XDG_DATA_HOME"]
        cls.locale_dir = os.path.join(cls.data, "quillmoor", "locale")
        # Without XDG_BIN_HOME the command line goes to ~/.local/bin.
        cls.env.pop("XDG_BIN_HOME", None)
        cls.bin = os.path.join(cls.env["HOME"], ".local", "bin")
        # Files of others in the same folders, which install and uninstall
        # must keep: among them the catalogue of another plug-in made from
        # GIMP's template, under the same text domain in the shared folder.
        cls.foreign = [os.path.join(cls.data, "locale", "de", "LC_MESSAGES", "other.mo"),
                       os.path.join(cls.data, "locale", "de", "LC_MESSAGES",
                                    qi.TEXT_DOMAIN + ".mo"),
                       os.path.join(cls.data, "locale", "es", "LC_MESSAGES",
                                    qi.TEXT_DOMAIN + ".mo"),
                       os.path.join(cls.data, "Quillmoor-Other", "keep.txt"),
                       os.path.join(cls.bin, "other-tool")]
        for path in cls.foreign:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write("not ours\n")
        # What an earlier version installed into the shared locale folder;
        # installing takes it back.
        cls.legacy = [os.path.join(cls.data, "locale", "fr", "LC_MESSAGES",
                                   qi.TEXT_DOMAIN + ".mo"),
                      os.path.join(cls.data, "locale", "fr", "LC_MESSAGES", "Quillmoor-Grass.mo")]
        for path in cls.legacy:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write("Quillmoor: Grass Camouflage Filter\n")
        cls.build = os.path.join(WORK, "build")
        cls.install_log = qi.run([SCRIPT, cls.build], env=cls.env, timeout=900)

    def installed(self):
        out = []
        for top in (os.path.join(self.profile, "plug-ins"), self.data, self.bin):
            for d, _, names in os.walk(top):
                out.extend(os.path.join(d, n) for n in names)
        return sorted(out)

    def test_1_install_puts_plugins_help_and_translations_in_the_home(self):
        for exe, package in qi.PLUGINS.items():
            with self.subTest(exe=exe):
                self.assertTrue(os.access(os.path.join(self.profile, "plug-ins", exe, exe), os.X_OK))
                for locale in qi.HELP_LOCALES:
                    page, _ = qi.help_page(os.path.join(self.data, package, "help"), locale)
                    self.assertTrue(os.path.isfile(page), page)
        for lang in qi.LANGUAGES:
            self.assertEqual(qi.translate(self.locale_dir, "Quillmoor-Grass",
                                          lang, "Grass"), {"de": "Gras", "fr": "Herbe"}[lang])
        for path in self.foreign:
            with open(path) as f:
                self.assertEqual(f.read(), "not ours\n", path)
        for path in self.legacy:
            self.assertFalse(os.path.exists(path), path)
        self.assertIn(os.path.join(self.profile, "plug-ins"), self.install_log)
        # The profile was made by GIMP's first start, not by the script.
        self.assertTrue(os.path.isdir(os.path.join(self.profile, "brushes")))
        qi.check_render_install(self, os.path.join(self.bin, "quillmoor-render"),
                                os.path.join(self.data, "man", "man1", "quillmoor-render.1.gz"),
                                os.path.join(self.root, "render"))
        self.assertIn(self.bin, self.install_log)

    def test_1b_help_without_a_browser_says_what_to_install_over_the_dialog(self):
        """With no web browser (no handler for HTML files, as on a fresh
        Debian), Help puts a translated message over the dialog, kept above
        it as its transient, instead of GIMP's message behind it."""
        keep = {k: self.env[k] for k in ("HOME", "GIMP2_DIRECTORY", "XDG_CONFIG_HOME",
                                         "XDG_CACHE_HOME", "XDG_DATA_HOME")}
        # The system's desktop files are hidden (its icons, themes and MIME
        # data are not), so that a browser on the test machine does not count.
        bare = qi.fresh_dir(os.path.join(self.root, "bare-data-dirs"))
        for sub in ("icons", "themes", "mime"):
            if os.path.isdir(os.path.join("/usr/share", sub)):
                os.symlink(os.path.join("/usr/share", sub), os.path.join(bare, sub))
        cases = [("de", "Quillmoor: Gras-Tarnfilter", "Quillmoor-Hilfe"),
                 ("en", "Quillmoor: Grass Camouflage Filter", "Quillmoor Help")]
        for lang, title, message_title in cases:
            env = dict(keep, LANGUAGE=lang, XDG_DATA_DIRS=bare)
            with q.GimpSession(display=True, env=env, name="user-help-" + lang,
                               artifacts=ARTIFACTS) as s, self.subTest(lang=lang):
                img, lyr = s.new_image(48, 32)
                pending = s.eval_async(qi.DIALOG_CALLS["quillmoor-grass"].format(img=img, lyr=lyr))
                try:
                    wid = s.desktop.wait_window(title, timeout=30, alive=s.alive)
                    s.desktop.key(wid, "F1")
                    message = s.desktop.wait_window(message_title, timeout=20, alive=s.alive)
                    s.desktop.screenshot(os.path.join(ARTIFACTS, "help-without-browser-%s.png"
                                                      % lang))
                    self.assertEqual(qi.transient_for(s.desktop, message), wid)
                    s.desktop.key(message, "Escape")
                    s.desktop.wait_window(message_title, gone=True, timeout=10)
                    s.desktop.key(wid, "Escape")
                finally:
                    if not pending.done():
                        for w in s.desktop.find_windows(message_title) + s.desktop.find_windows(title):
                            s.desktop.key(w, "Escape")
                    ok, text = pending.result(timeout=30)
                self.assertTrue(ok and "#f" in text, text)
                # GIMP was not asked for a page it cannot show.
                self.assertNotIn("plug-in-web-browser", s.stderr_text())

    def test_2_dialogs_speak_the_language_and_help_opens_the_installed_page(self):
        log = os.path.join(self.root, "opened-help.txt")
        qi.install_help_recorder(self.env, log)
        keep = {k: self.env[k] for k in ("HOME", "GIMP2_DIRECTORY", "XDG_CONFIG_HOME",
                                         "XDG_CACHE_HOME", "XDG_DATA_HOME")}
        for lang, titles in TITLES.items():
            env = dict(keep, LANGUAGE=lang)
            with q.GimpSession(ui=True, env=env, name="user-install-" + lang,
                               artifacts=ARTIFACTS) as s:
                for exe, title in titles.items():
                    with self.subTest(lang=lang, exe=exe):
                        page = os.path.join(self.data, qi.PLUGINS[exe], "help",
                                            HELP_LOCALE[lang], "index.html")
                        shot = os.path.join(ARTIFACTS, "dialog-%s-%s.png" % (lang, exe))
                        qi.check_dialog(self, s, exe, title, page, log, shot)
        # GIMP was told where each plug-in's menu catalogue and help are.
        domains = qi.pluginrc_domains(self.profile)
        for exe, package in qi.PLUGINS.items():
            with self.subTest(registered=exe):
                locale_dir, help_uri = domains[exe]
                self.assertEqual(locale_dir, self.locale_dir)
                self.assertEqual(help_uri, "file://" + os.path.join(self.data, package, "help"))
                label = qi.MENU_LABELS[package]
                self.assertEqual(qi.translate(locale_dir, package, "de", label),
                                 {"Grass": "Gras", "Sprawl": "Geflecht", "Blob": "Flecken",
                                  "Assign Colors": "Farben zuweisen"}[label])

    def ours(self, path):
        rel = os.path.relpath(path, self.data)
        parts = rel.split(os.sep)
        if path.startswith(os.path.join(self.profile, "plug-ins") + os.sep):
            return parts[-2] in qi.PLUGINS
        if path in (os.path.join(self.bin, "quillmoor-render"),
                    os.path.join(self.data, "man", "man1", "quillmoor-render.1.gz")):
            return True
        return parts[0] in list(qi.PLUGINS.values()) + ["quillmoor"]

    def test_3_uninstall_removes_exactly_what_was_installed(self):
        before = self.installed()
        self.assertTrue(any(self.ours(p) for p in before))
        qi.run([SCRIPT, "--uninstall"], env=self.env)
        self.assertEqual(self.installed(), [p for p in before if not self.ours(p)])
        for path in self.foreign + [os.path.join(self.profile, "pluginrc")]:
            self.assertTrue(os.path.isfile(path), path)
        # Uninstalling again is harmless.
        qi.run([SCRIPT, "--uninstall"], env=self.env)

    def test_4_command_line_follows_xdg_bin_home(self):
        """An absolute XDG_BIN_HOME takes the command line, and uninstall
        finds it there; a relative one is ignored, as XDG says."""
        cases = [("absolute", os.path.join(self.root, "xdg-bin"), os.path.join(self.root, "xdg-bin")),
                 ("relative", "xdg-bin", self.bin)]
        for label, value, where in cases:
            with self.subTest(label):
                env = dict(self.env, XDG_BIN_HOME=value)
                qi.run([SCRIPT, self.build], env=env, timeout=900)
                exe = os.path.join(where, "quillmoor-render")
                self.assertTrue(os.access(exe, os.X_OK), exe)
                others = {self.bin, os.path.join(self.root, "xdg-bin")} - {where}
                for other in others:
                    self.assertFalse(os.path.exists(os.path.join(other, "quillmoor-render")))
                qi.run([SCRIPT, "--uninstall"], env=env)
                self.assertFalse(os.path.exists(exe))
                self.assertEqual([p for p in self.installed() if self.ours(p)], [])

if __name__ == "__main__":
    ap = argparse.ArgumentParser(add_help=False)
    ap.add_argument("--work-dir", required=True)
    ap.add_argument("--artifacts")
    args, rest = ap.parse_known_args()
    WORK = os.path.abspath(args.work_dir)
    ARTIFACTS = os.path.abspath(args.artifacts or os.path.join(WORK, "artifacts"))
    os.makedirs(ARTIFACTS, exist_ok=True)
    try:
        unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
    finally:
        q._stop_all()
