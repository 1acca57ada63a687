#!/usr/bin/env python3
"""Runs ctest with the given arguments and fits its result lines to the terminal (80
columns when the output is not one): ctest pads every name to the longest, which is
far wider. A name that does not fit is cut in the middle; the summary of failed
tests at the end still names them in full. Exits with ctest's status."""
import re
import shutil
import subprocess
import sys

RESULT = re.compile(r"^\s*(\d+/\d+) Test\s+#\d+: (\S+) \.*\s*(.*?)\s+([\d.]+) sec$")
START = re.compile(r"^\s*Start\s+(\d+): (\S+)$")


def fit(name, width, pad="."):
    if len(name) <= width:
        return name.ljust(width, pad)
    keep = width - 1
    return name[:keep - keep // 3] + "~" + name[len(name) - keep // 3:]


def line(match, columns):
    count, name, result, seconds = match.groups()
    tail = " %s %6.2f s" % (result.rjust(9), float(seconds))
    head = "%s " % count.rjust(7)
    return head + fit(name + " ", columns - len(head) - len(tail)) + tail


def main():
    columns = min(shutil.get_terminal_size((80, 24)).columns, 80)
    ctest = subprocess.Popen(["ctest"] + sys.argv[1:], stdout=subprocess.PIPE, text=True,
                             bufsize=1)
    for text in ctest.stdout:
        text = text.rstrip("\n")
        result, start = RESULT.match(text), START.match(text)
        if result:
            text = line(result, columns)
        elif start:
            head = "      Start %3s: " % start.group(1)
            text = head + fit(start.group(2), columns - len(head), " ").rstrip()
        print(text, flush=True)
    return ctest.wait()


if __name__ == "__main__":
    sys.exit(main())
