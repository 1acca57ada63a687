#!/usr/bin/env python3
"""Holds every C++ source of the tree to .clang-format; --fix formats them (make format).

The sources are git's: those it tracks and the new ones it does not ignore. clang-format
names each line it would change, and the check fails if there is any.
"""
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def sources():
    listed = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard",
                             "*.h", "*.cc"], cwd=ROOT, stdout=subprocess.PIPE, check=True)
    # A tracked file deleted but not yet committed is listed too, and is no source.
    return sorted({name for name in listed.stdout.decode().splitlines()
                   if os.path.exists(os.path.join(ROOT, name))})


def main():
    files = sources()
    if sys.argv[1:] == ["--fix"]:
        return subprocess.run(["clang-format", "-i"] + files, cwd=ROOT).returncode
    checked = subprocess.run(["clang-format", "--dry-run", "--Werror"] + files, cwd=ROOT,
                             stderr=subprocess.PIPE)
    report = checked.stderr.decode()
    wrong = sorted({line.split(":", 1)[0] for line in report.splitlines()
                    if ": error: " in line})
    sys.stdout.write(report)
    print("%d C++ files, %d not formatted%s" %
          (len(files), len(wrong), ": make format" if wrong else ""))
    return 1 if checked.returncode or wrong else 0


if __name__ == "__main__":
    sys.exit(main())
