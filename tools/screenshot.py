#!/usr/bin/env python3
"""Saves PNG screendumps of the product image in QEMU: with `boot`, held where the boot
screen is complete (just before the system start draws over it); with `game`, a game in
progress, played for a few moves by tools/player.py, with a stone selected."""
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from machine import Machine, keep_tidy  # noqa: E402
from player import Player  # noqa: E402


def save(m, out):
    w, h, rgb = m.screendump(os.path.join(m.dir, "shot.ppm"))
    Image.frombytes("RGB", (w, h), rgb).save(out, optimize=True)
    print("wrote %s (%dx%d)" % (out, w, h))


def boot(kernel, out):
    with Machine(kernel=kernel, stop_at="start_system") as m:
        m.wait_stopped()
        save(m, out)


def game(kernel, out):
    with Machine(kernel=kernel) as m:
        m.wait_for_text("(s)piel starten?", timeout=60)
        p = Player(m)
        m.send_keys("s")
        state = p.settled(timeout=60)
        for _ in range(6):
            swaps = p.line_swaps(state)
            if not swaps:
                break
            state = p.swap(*swaps[len(swaps) // 2])
        p.walk_to(3, 4)
        p.select()
        save(m, out)


def main():
    keep_tidy()
    kind, kernel, out = sys.argv[1:4]
    {"boot": boot, "game": game}[kind](kernel, out)


if __name__ == "__main__":
    main()
