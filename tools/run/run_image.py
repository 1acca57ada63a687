"""Boots a test image in QEMU, relays its debug-console report and judges it.

The image reports one line per check and a closing "N passed, N failed" line over
port 0xe9 and leaves QEMU through isa-debug-exit: status 1 means every check passed.
Extra QEMU arguments for an image stand in its source as a line "// qemu: ...".
With --fast before the image, the machine's time runs at the emulator's speed
(machine.FAST_TIME): for the images that wait on the machine's clock.
"""
import os
import re
import subprocess
import sys

from tools.machines.machine import BOARD, FAST_TIME
from tools.machines.paths import ROOT
from tools.machines.tidy import keep_tidy

QEMU_ARGS = re.compile(r"\s*// qemu: (.*)")


def qemu_args_for(image):
    stem = os.path.basename(image)[:-4]
    kind, name = stem.split("-", 1)
    source = os.path.join(ROOT, "tests", "images" if kind == "test" else "bench", name + ".cc")
    args = []
    if os.path.exists(source):
        for line in open(source):
            m = QEMU_ARGS.match(line)
            if m:
                args += m.group(1).split()
    return args


def command(image, extra=(), fast=False):
    """QEMU for one image, its debug console on stdout."""
    cmd = ["qemu-system-i386", "-m", "32", "-kernel", image, "-display", "none", *BOARD,
           "-serial", "none", "-monitor", "none", "-no-reboot",
           "-debugcon", "stdio", "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04"]
    return cmd + (FAST_TIME if fast else []) + qemu_args_for(image) + list(extra)


# A starved QEMU runs an image several times slower than alone; only a hung one takes this long.
def run(image, extra=(), timeout=300, fast=False):
    cmd = command(image, extra, fast)
    try:
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=timeout)
    except subprocess.TimeoutExpired as e:
        out = (e.stdout or b"").decode("latin-1")
        return None, out + "\n(timed out after %d s)\n" % timeout
    return p.returncode, p.stdout.decode("latin-1") + p.stderr.decode("latin-1")


def main():
    keep_tidy()  # subprocess.run kills QEMU on the way out of an interruption
    args = sys.argv[1:]
    fast = args[:1] == ["--fast"]
    image = args[fast]
    status, out = run(image, args[fast + 1:], fast=fast)
    sys.stdout.write(out)
    m = re.search(r"^(\d+) passed, (\d+) failed$", out, re.M)
    if status != 1 or not m or m.group(2) != "0" or m.group(1) == "0":
        failed = re.findall(r"^FAIL: (.*)$", out, re.M)
        if not m:
            failed.append("the image ended before its closing report")
        elif m.group(1) == "0" and not failed:
            failed.append("the image made no check")
        print("image %s failed (QEMU status %s):" % (image, status))
        for what in failed:
            print("  " + what)
        sys.exit(1)


if __name__ == "__main__":
    main()
