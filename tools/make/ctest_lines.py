#!/usr/bin/env python3
"""Runs ctest with the given arguments and prints its lines without the padding ctest
gives every name to the longest, which is far wider than a terminal: the count, result
and time first, then the name in full, which pastes into make test T=name. Exits with
ctest's status."""
import re
import subprocess
import sys

RESULT = re.compile(r"^\s*(\d+/\d+) Test\s+#\d+: (\S+) \.*\s*(.*?)\s+([\d.]+) sec$")
START = re.compile(r"^\s*Start\s+(\d+): (\S+)$")


def line(match):
    count, name, result, seconds = match.groups()
    return "%s %s %6.2f s  %s" % (count.rjust(7), result.ljust(9), float(seconds), name)


def main():
    ctest = subprocess.Popen(["ctest"] + sys.argv[1:], stdout=subprocess.PIPE, text=True,
                             bufsize=1)
    for text in ctest.stdout:
        text = text.rstrip("\n")
        result, start = RESULT.match(text), START.match(text)
        if result:
            text = line(result)
        elif start:
            text = "      Start %3s: %s" % start.groups()
        print(text, flush=True)
    return ctest.wait()


if __name__ == "__main__":
    sys.exit(main())
