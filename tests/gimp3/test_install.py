#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Installing the GIMP 3 plug-ins in a GIMP 3 tree: per user into the
profile of each GIMP 3 and out again, and the Debian package built with
CPack, installed with apt and removed (on a scratch view of the tree)."""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qmgimp3 as q  # noqa: E402

PLUGINS = q.PLUGINS
# A batch that lists the Quillmoor procedures GIMP found and paints once.
CHECK = '''
r = {"found": [n for n in %s if Gimp.get_pdb().procedure_exists(n)]}
img, layer = new_image(40, 30, 3, bytes(range(256)) * 14 + bytes(40 * 30 * 3 - 256 * 14))
r["grass"] = list(call("Quillmoor-Grass", img, [layer], seed=1))
r["help"] = Gimp.get_pdb().lookup_procedure("Quillmoor-Grass").get_help_id()
done(r)
''' % json.dumps(["Quillmoor-Grass", "Quillmoor-Sprawl", "Quillmoor-Blob", "Quillmoor-Colors"])
FOUND = ["Quillmoor-Grass", "Quillmoor-Sprawl", "Quillmoor-Blob", "Quillmoor-Colors"]


class Install(q.TestCase):

    def write(self, name, text):
        with open(os.path.join(self.gimp.work, name), "w") as f:
            f.write(text)

    def read_json(self, name):
        path = os.path.join(self.gimp.work, name)
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return json.load(f)

    def user_script(self, script, home, env=()):
        """Runs script in the tree with a home of its own; returns its
        stdout lines.  $PROFILE is the profile of the tree's GIMP, $CHECK
        runs CHECK in that GIMP into /scratch/$1.json."""
        self.write("check.py", CHECK)
        head = '''set -e
PROFILE=$XDG_CONFIG_HOME/GIMP/%(version)s
check() {
  QM_RESULT=/scratch/$1.json %(console)s -i -n --quit --batch-interpreter=python-fu-eval \\
    -b 'exec(open("/src/tests/gimp3/inside.py").read()); exec(open("/scratch/check.py").read())' \\
    > /scratch/$1.log 2>&1
}
installed() {
  for p in %(plugins)s; do
    test -x $1/$p/$p && test -f $1/$p/locale/de/LC_MESSAGES/gimp20-plugin-template.mo \\
      && test -f $1/$p/help/en/index.html && echo "installed $p in $1"
  done
  true
}
mkdir -p %(home)s
''' % {"version": q.Config.gimp_version, "console": q.console(), "home": home,
       "plugins": " ".join(PLUGINS)}
        r = q.tree(self.gimp.binds(), "bash", "-c", head + script,
                   env=[("HOME", home), ("XDG_CONFIG_HOME", home + "/.config")] + list(env),
                   timeout=1200)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return r.stdout.split("\n")

    def assert_installed(self, lines, folder):
        for p in PLUGINS:
            self.assertIn("installed %s in %s" % (p, folder), lines)

    def assert_found(self, name):
        got = self.read_json(name + ".json")
        self.assertIsNotNone(got, "GIMP did not run the check")
        self.assertEqual(got["found"], FOUND)
        self.assertEqual(got["grass"], ["success", None])

    def test_installed_after_gimp_has_started_once(self):
        # The usual case: a user of this GIMP installs, starts it again.
        home = "/scratch/started"
        plug_ins = home + "/.config/GIMP/%s/plug-ins" % q.Config.gimp_version
        lines = self.user_script('''
%s -i -n --quit > /scratch/first.log 2>&1
/src/scripts/install-user-gimp3.sh /scratch/build-user > /scratch/install.log 2>&1
installed $PROFILE/plug-ins
check started
/src/scripts/install-user-gimp3.sh --uninstall > /dev/null
ls $PROFILE/plug-ins | grep quillmoor || echo "all removed"
''' % q.console(), home)
        self.assert_installed(lines, plug_ins)
        self.assert_found("started")
        self.assertIn("all removed", lines)

    def test_first_start_still_sets_up_the_profile(self):
        # Installed before this GIMP ever started: its profile must still be
        # set up by GIMP, and take over the settings of an older GIMP 3.0
        # profile (GIMP skips both when it finds its profile folder made).
        home = "/scratch/fresh"
        older = "" if q.Config.gimp_version == "3.0" else '''
mkdir -p $XDG_CONFIG_HOME/GIMP/3.0 && echo "(num-processors 3)" > $XDG_CONFIG_HOME/GIMP/3.0/gimprc
'''
        lines = self.user_script(older + '''
/src/scripts/install-user-gimp3.sh /scratch/build-user > /scratch/install.log 2>&1
installed $PROFILE/plug-ins
check fresh
test -d $PROFILE/brushes && test -f $PROFILE/gimprc && echo "set up"
grep -q "(num-processors 3)" $PROFILE/gimprc && echo "taken over"
true
''', home)
        self.assert_installed(lines, home + "/.config/GIMP/%s/plug-ins" % q.Config.gimp_version)
        self.assert_found("fresh")
        self.assertIn("set up", lines)
        if q.Config.gimp_version != "3.0":
            self.assertIn("taken over", lines)

    def test_every_gimp_3_and_the_own_directory(self):
        # A second GIMP 3 (its gimptool on PATH) gets the plug-ins in its
        # profile too, from the script and from a CMake build for the user;
        # uninstalling also clears the copy a newer GIMP took over from an
        # older profile; GIMP3_DIRECTORY is the one profile.
        home = "/scratch/several"
        lines = self.user_script('''
mkdir -p /scratch/bin && printf '#!/bin/sh\\necho 3.4.0\\n' > /scratch/bin/gimptool-3.4
chmod +x /scratch/bin/gimptool-3.4
export PATH=/scratch/bin:$PATH
/src/scripts/install-user-gimp3.sh /scratch/build-user > /scratch/install.log 2>&1
installed $PROFILE/plug-ins
installed $XDG_CONFIG_HOME/GIMP/3.4/plug-ins
check several
cmake -S /src -B /scratch/layout -DQUILLMOOR_USER_INSTALL=ON -DBUILD_TESTING=OFF \\
  -DQUILLMOOR_BUILD_BENCH=OFF -DQUILLMOOR_BUILD_RENDER=OFF > /dev/null
sed -n 's/^QUILLMOOR_GIMP3_PLUGIN_DIR:[A-Z]*=/cmake: /p' /scratch/layout/CMakeCache.txt
mkdir -p $XDG_CONFIG_HOME/GIMP/3.1/plug-ins && cp -r $PROFILE/plug-ins/quillmoor-grass $XDG_CONFIG_HOME/GIMP/3.1/plug-ins
/src/scripts/install-user-gimp3.sh --uninstall > /dev/null
ls $XDG_CONFIG_HOME/GIMP/*/plug-ins | grep quillmoor || echo "all removed"
GIMP3_DIRECTORY=/scratch/own /src/scripts/install-user-gimp3.sh /scratch/build-user > /scratch/own.log 2>&1
installed /scratch/own/plug-ins
ls $XDG_CONFIG_HOME/GIMP/*/plug-ins | grep quillmoor || echo "only there"
GIMP3_DIRECTORY=/scratch/own /src/scripts/install-user-gimp3.sh --uninstall > /dev/null
ls /scratch/own/plug-ins | grep quillmoor || echo "removed there"
''', home)
        self.assert_installed(lines, home + "/.config/GIMP/%s/plug-ins" % q.Config.gimp_version)
        self.assert_installed(lines, home + "/.config/GIMP/3.4/plug-ins")
        self.assert_found("several")
        # A CMake build for the user installs into the same profiles.
        self.assertIn("cmake: %s/.config/GIMP/3.4/plug-ins;%s/.config/GIMP/%s/plug-ins"
                      % (home, home, q.Config.gimp_version), lines)
        self.assert_installed(lines, "/scratch/own/plug-ins")
        for said in ("all removed", "only there", "removed there"):
            self.assertIn(said, lines)

    def test_debian_package_installs_and_removes(self):
        self.write("check.py", CHECK)
        script = '''set -e
cmake -S /src -B /scratch/build-deb -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF \\
  > /scratch/deb-build.log 2>&1
cmake --build /scratch/build-deb -j%(jobs)d >> /scratch/deb-build.log 2>&1
cd /scratch/build-deb && cpack -G DEB >> /scratch/deb-build.log 2>&1
deb=$(ls /scratch/build-deb/quillmoor_*.deb)
echo "depends: $(dpkg-deb -f "$deb" Depends)"
apt-get install -y "$deb" > /scratch/apt.log 2>&1
dpkg -L quillmoor | grep -E '/gimp/3.0/plug-ins/quillmoor-[a-z]+/(quillmoor-[a-z]+|locale/de/LC_MESSAGES/gimp20-plugin-template.mo|help/en/index.html)$' | sed 's/^/file: /'
dpkg -L quillmoor | grep -x /usr/share/doc/quillmoor/copyright | sed 's/^/doc: /'
export HOME=/scratch/deb-home XDG_CONFIG_HOME=/scratch/deb-home/.config QM_RESULT=/scratch/packaged.json
%(console)s -i -n --quit --batch-interpreter=python-fu-eval \\
  -b 'exec(open("/src/tests/gimp3/inside.py").read()); exec(open("/scratch/check.py").read())' \\
  > /scratch/gimp.log 2>&1
apt-get remove -y quillmoor >> /scratch/apt.log 2>&1
ls /usr/lib/*/gimp/3.0/plug-ins | grep quillmoor || echo "all removed"
''' % {"jobs": os.cpu_count() or 2, "console": q.console()}
        r = q.tree(self.gimp.binds(), "sh", "-c", script, timeout=1800, scratch=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        lines = r.stdout.split("\n")
        depends = [l for l in lines if l.startswith("depends: ")]
        self.assertEqual(len(depends), 1, r.stdout)
        self.assertIn("gimp (>= 3.0)", depends[0])
        files = [l for l in lines if l.startswith("file: ")]
        self.assertEqual(len(files), 3 * len(PLUGINS), r.stdout)
        self.assertIn("doc: /usr/share/doc/quillmoor/copyright", lines)
        self.assertIn("all removed", lines)
        got = self.read_json("packaged.json")
        self.assertEqual(got["found"], FOUND)
        self.assertEqual(got["grass"], ["success", None])


if __name__ == "__main__":
    q.main()
