# SPDX-License-Identifier: GPL-3.0-or-later
"""sanitized.py REPORTS -- COMMAND...: run COMMAND (a GIMP test with the
sanitized plug-ins) with every sanitizer report written under REPORTS, and
fail when COMMAND fails or any report was written: a plug-in's leak or
memory error that GIMP itself would not notice."""
import os
import shutil
import subprocess
import sys


def main(argv):
    if len(argv) < 3 or argv[1] != "--":
        sys.exit("usage: sanitized.py REPORTS -- COMMAND...")
    reports, command = argv[0], argv[2:]
    shutil.rmtree(reports, ignore_errors=True)
    os.makedirs(reports)
    env = dict(os.environ)
    for name, prefix in (("ASAN_OPTIONS", "asan"), ("UBSAN_OPTIONS", "ubsan")):
        options = [o for o in env.get(name, "").split(":") if o and not o.startswith("log_path=")]
        options.append("log_path=" + os.path.join(reports, prefix))
        env[name] = ":".join(options)
    code = subprocess.call(command, env=env)
    found = sorted(os.listdir(reports))
    for name in found:
        with open(os.path.join(reports, name), errors="replace") as f:
            sys.stderr.write("== %s\n%s\n" % (name, f.read()))
    if found:
        sys.exit("sanitizer reports from the plug-ins: %s" % ", ".join(found))
    if code != 0:
        sys.exit(code)
    print("no sanitizer reports from the plug-ins")


if __name__ == "__main__":
    main(sys.argv[1:])
