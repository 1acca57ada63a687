#!/usr/bin/env python3
"""Boots the GRUB medium in Bochs as make run-bochs does: in Bochs's window where an X
display answers (the same test as make run's), in this terminal otherwise, with its
debugger here and the machine's screen on a pseudo-terminal of its own.

    run_bochs.py ISO
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_qemu import no_x_display_reason  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def command():
    """Bochs under its debugger, which continues at once. Bochs 3.0 starts the debugger
    only with -debugger; 2.7 always starts it and stops at that option."""
    usage = subprocess.run(["bochs", "--help"], stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout
    debugger = ["-debugger"] if re.search(rb"^\s*-debugger\s", usage, re.M) else []
    return (["bochs", "-q"] + debugger + ["-f", os.path.join(ROOT, "tools", "bochsrc"),
            "-rc", os.path.join(ROOT, "tools", "bochs-start")])


def main(argv):
    reason = no_x_display_reason()
    if reason is None and subprocess.call(
            [os.path.join(ROOT, "tools", "install-deps.sh"), "bochs-window"]) != 0:
        reason = "Bochs has no window here"
    if reason:
        print("%s: Bochs runs in this terminal, the machine on the terminal it names" % reason,
              flush=True)
    env = dict(os.environ, BOCHS_DISPLAY="term" if reason else "x", ISO=argv[0])
    bochs = command()
    os.execvpe(bochs[0], bochs, env)


if __name__ == "__main__":
    main(sys.argv[1:])
