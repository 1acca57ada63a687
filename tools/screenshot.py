#!/usr/bin/env python3
"""Boots an image in QEMU, waits for the screen to settle and saves a PNG screendump."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from machine import Machine, write_png  # noqa: E402


def main():
    kernel, out = sys.argv[1], sys.argv[2]
    with Machine(kernel=kernel) as m:
        last, stable_since = None, time.monotonic()
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            cells = m.cells()
            if cells != last:
                last, stable_since = cells, time.monotonic()
            elif time.monotonic() - stable_since > 1.0:
                break
            time.sleep(0.1)
        ppm = os.path.join(m.dir, "shot.ppm")
        w, h, rgb = m.screendump(ppm)
        write_png(out, w, h, rgb)
        print("wrote %s (%dx%d)" % (out, w, h))


if __name__ == "__main__":
    main()
