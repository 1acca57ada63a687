#!/usr/bin/env python3
"""Checks the guard rule with clang's thread-safety analysis.

Every kernel source must pass the analysis without a warning, and every source in
tests/guard_rule must be rejected for what its "// rejected: " lines name, so the check
cannot silently stop working. A line names the function called, the capability, and
how the call breaks the rule: "v called while guard is held", "p called without guard
held", or "v called where guard may be held" (the caller does not state that it is free).
"""
import concurrent.futures
import glob
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FOLDERS = ["boot", "machine", "interrupts", "threads", "sync", "devices", "game"]
CLANG = ["clang++", "-m32", "-std=c++17", "-fsyntax-only", "-ffreestanding", "-fno-exceptions",
         "-fno-rtti", "-I" + ROOT, "-Wthread-safety", "-Wthread-safety-negative", "-Werror"]
# clang's diagnostics and what they mean. The word before a capability's name is its
# kind, which releases print differently for the same source ("mutex" where the kind
# comes from a base class, as the guard's does, or the declared "guard"): not compared.
MEANINGS = [
    (r"cannot call function '([^']+)' while [\w ]+ '([^']+)' is held",
     "%s called while %s is held"),
    (r"calling function '([^']+)' requires holding [\w ]+ '([^']+)'",
     "%s called without %s held"),
    (r"calling function '([^']+)' requires negative capability '!([^']+)'",
     "%s called where %s may be held"),
]


def analyse(source):
    p = subprocess.run(CLANG + [source], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return p.returncode, p.stdout.decode(errors="replace")


def meanings(out):
    return {meaning % m for pattern, meaning in MEANINGS for m in re.findall(pattern, out)}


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
            failures.append("%s names no rejection in a '// rejected: ' line" % name)
        elif not status or not set(expected) <= meanings(out):
            failures.append("%s must be rejected as %s, but the analysis said:\n%s" %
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
