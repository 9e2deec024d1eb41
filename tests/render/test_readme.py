#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The README's quillmoor-render examples, run as a reader pastes them into
a shell at the top of a checkout: they succeed, write only into out/, leave
the checkout's own files alone, and paint the picture the README shows.
No GIMP needed."""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "gimp"))
import qmgimp as q  # noqa: E402  (PNG reading and writing, standard library only)

RENDER = None


def runs_render(line):
    """Whether a shell line calls quillmoor-render (not just names it in a
    comment)."""
    return "quillmoor-render" in shlex.split(line, comments=True)


def shell_blocks(path):
    """The ```sh blocks of a Markdown file that run quillmoor-render."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    blocks = re.findall(r"^```sh\n(.*?)^```", text, re.M | re.S)
    return [b for b in blocks if any(runs_render(l) for l in b.splitlines())]


def snapshot(root):
    """{path: (inode, mtime)} of every file under root."""
    out = {}
    for top, _, names in os.walk(root):
        for n in names:
            st = os.stat(os.path.join(top, n))
            out[os.path.relpath(os.path.join(top, n), root)] = (st.st_ino, st.st_mtime_ns)
    return out


class ReadmeExamples(unittest.TestCase):

    def setUp(self):
        self.blocks = shell_blocks(os.path.join(SOURCE, "README.md"))
        self.assertGreaterEqual(len(self.blocks), 2, "README examples not found")

    def test_colours_are_quoted_from_the_shell(self):
        """A # that the shell would take as a comment's start cuts the
        command short: every example reads the same with and without
        comment handling."""
        for block in self.blocks:
            for line in filter(runs_render, block.splitlines()):
                with self.subTest(line=line):
                    self.assertEqual(shlex.split(line, comments=True),
                                     shlex.split(line, comments=False))

    def test_examples_run_in_a_checkout_and_write_only_into_out(self):
        with tempfile.TemporaryDirectory(prefix="quillmoor-readme-") as tmp:
            checkout = os.path.join(tmp, "checkout")
            shutil.copytree(os.path.join(SOURCE, "docs"), os.path.join(checkout, "docs"))
            photos = os.path.join(checkout, "photos")
            os.makedirs(photos)
            with open(os.path.join(photos, "a.png"), "wb") as f:
                f.write(q.encode_png(q.Pixels(12, 8, 3, bytes(i % 256 for i in range(12 * 8 * 3)))))
            bin_dir = os.path.join(tmp, "bin")
            os.makedirs(bin_dir)
            os.symlink(RENDER, os.path.join(bin_dir, "quillmoor-render"))
            env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
            before = snapshot(checkout)
            for block in self.blocks:
                with self.subTest(block=block):
                    r = subprocess.run(["bash", "-e", "-c", block], cwd=checkout, env=env,
                                       capture_output=True, text=True, timeout=300,
                                       stdin=subprocess.DEVNULL)
                    self.assertEqual(r.returncode, 0, r.stderr)
            after = snapshot(checkout)
            touched = sorted(p for p in before if after.get(p) != before[p])
            self.assertEqual(touched, [], "examples rewrote files of the checkout")
            new = sorted(set(after) - set(before))
            self.assertTrue(new)
            self.assertEqual([p for p in new if not p.startswith("out" + os.sep)], [],
                             "examples wrote outside out/")
            # The README's picture is what its first example paints.
            with open(os.path.join(checkout, "out", "render-blob.png"), "rb") as f:
                painted = q.decode_png(f.read())
            with open(os.path.join(SOURCE, "docs", "render-blob.png"), "rb") as f:
                shown = q.decode_png(f.read())
            self.assertEqual(painted, shown)
            for name in ("print-digital.png", "print-vector.svg"):
                with open(os.path.join(checkout, "out", name), "rb") as a, \
                     open(os.path.join(SOURCE, "docs", name), "rb") as b:
                    self.assertEqual(a.read(), b.read(), name)


if __name__ == "__main__":
    ap = argparse.ArgumentParser(add_help=False)
    ap.add_argument("--render", required=True)
    args, rest = ap.parse_known_args()
    RENDER = os.path.abspath(args.render)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
