#!/usr/bin/env python3
"""Holds the kernel's includes to the folder order and the upward uses of layers.txt.

Fails on an include of a higher folder that the file does not list, on an include of a
folder outside the kernel, and on a listed use that no include makes any more.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def read_rules(path):
    order, upward = [], {}
    for line in open(path):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        if line.startswith("order:"):
            order = line.split()[1:]
        else:
            source, header = line.split()[:2]
            upward.setdefault(source, set()).add(header)
    return order, upward


def main():
    order, upward = read_rules(os.path.join(ROOT, "tools", "checks", "layers.txt"))
    rank = {folder: i for i, folder in enumerate(order)}
    errors, used = [], set()
    for folder in order:
        for name in sorted(os.listdir(os.path.join(ROOT, folder))):
            if not name.endswith((".h", ".cc", ".S")):
                continue
            source = folder + "/" + name
            allowed = upward.get(source, set())
            for header in INCLUDE.findall(open(os.path.join(ROOT, source)).read()):
                target = header.split("/", 1)[0]
                if target not in rank:
                    errors.append("%s includes %s, which is not a kernel folder" % (source, header))
                elif rank[target] > rank[folder]:
                    if header in allowed:
                        used.add((source, header))
                    elif "*" in allowed:
                        used.add((source, "*"))
                    else:
                        errors.append("%s includes %s: %s lies above %s; list the use in "
                                      "tools/checks/layers.txt or move the code" %
                                      (source, header, target, folder))
    for source, headers in sorted(upward.items()):
        for header in sorted(headers - {h for s, h in used if s == source}):
            errors.append("tools/checks/layers.txt lists %s -> %s, which no include makes" %
                          (source, header))
    for e in errors:
        print(e)
    print("%d upward uses listed, %d against the layers" % (len(used), len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
