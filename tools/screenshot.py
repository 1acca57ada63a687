#!/usr/bin/env python3
"""Boots the product image in QEMU, holds it where the boot screen is complete (just
before the system start draws over it) and saves a PNG screendump."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from machine import Machine, write_png  # noqa: E402


def main():
    kernel, out = sys.argv[1], sys.argv[2]
    with Machine(kernel=kernel, stop_at="start_system") as m:
        m.wait_stopped()
        w, h, rgb = m.screendump(os.path.join(m.dir, "shot.ppm"))
        write_png(out, w, h, rgb)
        print("wrote %s (%dx%d)" % (out, w, h))


if __name__ == "__main__":
    main()
