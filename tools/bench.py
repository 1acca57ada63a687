#!/usr/bin/env python3
"""Runs every benchmark image of a build directory and prints what each reports.

Each build/bench-*.elf runs under `-icount shift=0`, where the processor executes one
instruction per nanosecond of virtual time and rdtsc counts executed instructions. The
figures are printed, never judged; only an image that does not finish fails the run.
"""
import glob
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_image  # noqa: E402


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(run_image.ROOT, "build")
    images = sorted(glob.glob(os.path.join(build, "bench-*.elf")))
    if not images:
        print("no benchmark images in %s" % build)
        return 1
    unfinished = []
    for image in images:
        print("== %s" % os.path.basename(image))
        status, out = run_image.run(image, ["-icount", "shift=0"], timeout=300)
        sys.stdout.write(out)
        finished = status in (1, 3) and re.search(r"^\d+ passed, \d+ failed$", out, re.M)
        if not finished:
            print("%s did not finish (QEMU status %s)" % (os.path.basename(image), status))
            unfinished.append(image)
    return 1 if unfinished else 0


if __name__ == "__main__":
    sys.exit(main())
