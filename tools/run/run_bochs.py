"""Boots the GRUB medium in Bochs as make run-bochs does: in Bochs's window where an X
display answers (the same test as make run's), in this terminal otherwise, with its
debugger here and the machine's screen on a pseudo-terminal of its own.

    python3 -m tools.run.run_bochs ISO
"""
import os
import subprocess
import sys

from tools.machines.bochs_machine import command
from tools.machines.paths import ROOT
from tools.run.run_qemu import no_x_display_reason, say


def main(argv):
    reason = no_x_display_reason()
    if reason is None and subprocess.call(
            [os.path.join(ROOT, "tools", "make", "install-deps.sh"), "bochs-window"]) != 0:
        reason = "Bochs has no window here"
    if reason:
        say("%s: Bochs runs in this terminal, the machine on the terminal it names."
            % reason)
    env = dict(os.environ, BOCHS_DISPLAY="term" if reason else "x", ISO=argv[0])
    bochs = command()
    os.execvpe(bochs[0], bochs, env)


if __name__ == "__main__":
    main(sys.argv[1:])
