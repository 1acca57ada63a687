#!/usr/bin/env python3
"""Host-side figures of the demo: the host CPU QEMU uses while the demo runs untouched,
beside an image that only halts with interrupts off, and the time from QEMU start to the
first counter on the screen. Prints figures; never fails on them."""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from machine import Machine, image  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def cpu_share(m, what, seconds=10):
    print("%s: measuring the host CPU QEMU uses for %d s ..." % (what, seconds), flush=True)
    c0, t0 = cpu_seconds(m.proc.pid), time.monotonic()
    time.sleep(seconds)
    return (cpu_seconds(m.proc.pid) - c0) / (time.monotonic() - t0)


def main():
    print("\nHost figures (wall-clock time on this machine, so they vary with its load):")
    with Machine(kernel=image("demo.elf")) as m:
        first = m.wait_for(lambda: re.match(r"0x[0-9A-F]+", m.row_text(21)), timeout=60,
                           interval=0.01, what="first counter")
        boot = time.monotonic() - m.started
        print("demo: first counter on screen %.2f s after QEMU start (%s)" % (boot, first.group()))
        time.sleep(2)
        share = cpu_share(m, "demo running untouched")
        print("demo running untouched: %.1f %% of one core" % (100 * share))
    with Machine(kernel=image("halt.elf")) as m:
        time.sleep(2)
        share = cpu_share(m, "halting image (interrupts off)")
        print("halting image (interrupts off): %.1f %% of one core" % (100 * share))


if __name__ == "__main__":
    main()
