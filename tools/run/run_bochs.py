"""Boots the GRUB medium in Bochs as make run-bochs does: in Bochs's window where an X
display answers (the same test as make run's), in this terminal otherwise, with its
debugger here and the machine's screen on a pseudo-terminal of its own, described to
Bochs as GNU screen's, which shows it. Bochs's log goes to a file beside the medium; its
other lines (the pseudo-terminal's name, errors) come here as well.

    python3 -m tools.run.run_bochs ISO
"""
import os
import re
import signal
import subprocess
import sys

from tools.machines.bochs_machine import command
from tools.machines.paths import ROOT
from tools.run.run_qemu import no_x_display_reason, say

# Bochs's log lines of information: "00000000000i[PLUGIN] loaded plugin ...".
INFO = re.compile(rb"^\d+i\[")
LOG = "bochs.log"


def main(argv):
    reason = no_x_display_reason()
    if reason is None and subprocess.call(
            [os.path.join(ROOT, "tools", "make", "install-deps.sh"), "bochs-window"]) != 0:
        reason = "Bochs has no window here"
    if reason:
        say("%s: Bochs runs in this terminal, the machine on the terminal it names."
            % reason)
    log_path = os.path.join(os.path.dirname(os.path.abspath(argv[0])), LOG)
    print("Bochs's log: %s" % log_path, flush=True)
    env = dict(os.environ, BOCHS_DISPLAY="term" if reason else "x", ISO=argv[0])
    if reason:
        # Bochs's curses draws for the terminal TERM names; an xterm's repeat-character
        # sequence, which screen lacks, would lose characters there.
        env["TERM"] = "screen"
    # Ctrl+C is the debugger's: it breaks into the machine, and this process waits on.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    bochs = subprocess.Popen(command(), env=env, stderr=subprocess.PIPE,
                             preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    with open(log_path, "wb") as log:
        for line in bochs.stderr:
            log.write(line)
            log.flush()
            if not INFO.match(line):
                sys.stderr.buffer.write(line)
                sys.stderr.flush()
    return bochs.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
