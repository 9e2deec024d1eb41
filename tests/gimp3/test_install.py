#!/usr/bin/env python3
"""Installing the GIMP 3 plug-ins in the Debian 13 tree: per user into the
GIMP 3 profile and out again, and the Debian package built with CPack,
installed with apt and removed (on a scratch view of the tree)."""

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

    def test_user_install_and_uninstall(self):
        self.write("check.py", CHECK)
        home = "/scratch/home"
        plug_ins = home + "/.config/GIMP/3.0/plug-ins"
        script = '''set -e
/src/scripts/install-user-gimp3.sh /scratch/build-user > /scratch/install.log 2>&1
for p in %(plugins)s; do
  test -x %(dir)s/$p/$p && echo "exe $p"
  test -f %(dir)s/$p/locale/de/LC_MESSAGES/gimp20-plugin-template.mo && echo "mo $p"
  test -f %(dir)s/$p/help/en/index.html && echo "help $p"
done
QM_RESULT=/scratch/installed.json gimp-console-3.0 -i -n --quit --batch-interpreter=python-fu-eval \\
  -b 'exec(open("/src/tests/gimp3/inside.py").read()); exec(open("/scratch/check.py").read())' \\
  > /scratch/gimp.log 2>&1
/src/scripts/install-user-gimp3.sh --uninstall > /dev/null
ls %(dir)s | grep quillmoor || echo "all removed"
''' % {"plugins": " ".join(PLUGINS), "dir": plug_ins}
        r = q.tree(self.gimp.binds(), "sh", "-c", script,
                   env=[("HOME", home), ("XDG_CONFIG_HOME", home + "/.config")], timeout=1200)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        lines = r.stdout.split("\n")
        for p in PLUGINS:
            for kind in ("exe", "mo", "help"):
                self.assertIn("%s %s" % (kind, p), lines)
        self.assertIn("all removed", lines)
        got = self.read_json("installed.json")
        self.assertEqual(got["found"], FOUND)
        self.assertEqual(got["grass"], ["success", None])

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
export HOME=/scratch/deb-home XDG_CONFIG_HOME=/scratch/deb-home/.config QM_RESULT=/scratch/packaged.json
gimp-console-3.0 -i -n --quit --batch-interpreter=python-fu-eval \\
  -b 'exec(open("/src/tests/gimp3/inside.py").read()); exec(open("/scratch/check.py").read())' \\
  > /scratch/gimp.log 2>&1
apt-get remove -y quillmoor >> /scratch/apt.log 2>&1
ls /usr/lib/*/gimp/3.0/plug-ins | grep quillmoor || echo "all removed"
''' % {"jobs": os.cpu_count() or 2}
        r = q.tree(self.gimp.binds(), "sh", "-c", script, timeout=1800, scratch=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        lines = r.stdout.split("\n")
        depends = [l for l in lines if l.startswith("depends: ")]
        self.assertEqual(len(depends), 1, r.stdout)
        self.assertIn("gimp (>= 3.0)", depends[0])
        files = [l for l in lines if l.startswith("file: ")]
        self.assertEqual(len(files), 3 * len(PLUGINS), r.stdout)
        self.assertIn("all removed", lines)
        got = self.read_json("packaged.json")
        self.assertEqual(got["found"], FOUND)
        self.assertEqual(got["grass"], ["success", None])


if __name__ == "__main__":
    q.main()
