#!/usr/bin/env python3
"""Checks the guard rule with clang's thread-safety analysis.

Every kernel source must pass the analysis without a warning, and every source in
tests/guard_rule must be rejected with the diagnostic its "// rejected: " line names,
so the check cannot silently stop working.
"""
import concurrent.futures
import glob
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDERS = ["boot", "machine", "interrupts", "threads", "sync", "devices", "game"]
CLANG = ["clang++", "-m32", "-std=c++17", "-fsyntax-only", "-ffreestanding", "-fno-exceptions",
         "-fno-rtti", "-I" + ROOT, "-Wthread-safety", "-Wthread-safety-negative", "-Werror"]


def analyse(source):
    p = subprocess.run(CLANG + [source], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return p.returncode, p.stdout.decode(errors="replace")


def main():
    kernel = sorted(f for d in FOLDERS for f in glob.glob(os.path.join(ROOT, d, "*.cc")))
    wrong = sorted(glob.glob(os.path.join(ROOT, "tests", "guard_rule", "*.cc")))
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        results = dict(zip(kernel + wrong, pool.map(analyse, kernel + wrong)))
    failures, rejected = [], 0
    for source in kernel:
        status, out = results[source]
        if status:
            failures.append("%s breaks the guard rule:\n%s" % (os.path.relpath(source, ROOT), out))
    for source in wrong:
        status, out = results[source]
        expected = re.findall(r"^// rejected: (.*)$", open(source).read(), re.M)
        name = os.path.relpath(source, ROOT)
        if not expected:
            failures.append("%s names no diagnostic in a '// rejected: ' line" % name)
        elif not status or not all(e in out for e in expected):
            failures.append("%s must be rejected with %s, but the analysis said:\n%s" %
                            (name, " and ".join(repr(e) for e in expected), out or "nothing"))
        else:
            rejected += 1
    for f in failures:
        print(f)
    print("%d kernel sources analysed, %d of %d wrong sources rejected, %d failures" %
          (len(kernel), rejected, len(wrong), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
