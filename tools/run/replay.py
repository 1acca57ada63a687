"""Plays back a record that make record kept (tools/run/record.py) or a soak
(tools/figures/soak.py with SOAK_RECORD=1): a folder with QEMU's record/replay log, the
snapshot image of its start, the kernel image that ran, and record.json with the command
line and the screen and instruction count where the record ended.

  replay.py RECORD                replays to the record's end (make replay) and compares
                                  the screen and the instruction count there
  replay.py --kernel RECORD       the kernel image of the record, for gdb's symbols
  replay.py --gdb-command RECORD  a shell command that replays under gdb's control through
                                  its input and output, halted before the first
                                  instruction (make replay-gdb: gdb's `target remote |`)

RECORD is the folder or a file in it. The replay takes the recorded inputs and the host's
times from the log, so it meets the same machine states at the same instruction counts."""
import json
import os
import shlex
import subprocess
import sys
import time

from tools.machines.machine import RECORD_FILE, Machine
from tools.machines.paths import ROOT
from tools.machines.tidy import keep_tidy, make_dir
from tools.run.record import REVERSE_COST
from tools.run.replay_process import replay_argv

QUIT_HINT = ("In gdb: `screen` shows the text screen, `kthreads` the threads; quit ends the "
             "replay.\n" + REVERSE_COST)


def load(path):
    folder = path if os.path.isdir(path) else os.path.dirname(path)
    try:
        with open(os.path.join(folder, RECORD_FILE)) as f:
            return os.path.abspath(folder), json.load(f)
    except FileNotFoundError:
        sys.exit("%s: no record here (REPLAY=folder of build/records or build/soak-records)"
                 % path)


def kernel(folder, record):
    return replay_argv(folder, record, "")[record["argv"].index("-kernel") + 1]


class Replay(Machine):
    """The recorded machine played back, halted at its start; a Machine otherwise."""

    def __init__(self, folder, record):
        self.kernel, self.record = kernel(folder, record), None
        self.dir = make_dir("replay-")
        self.qmp_path = os.path.join(self.dir, "qmp")
        self.debug_path = os.path.join(self.dir, "debugcon")
        try:
            self.start(replay_argv(folder, record, self.dir), stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE)
            self._connect()
        except BaseException:
            self.close()
            raise


def screen_rows(raw):
    return [bytes(raw[i] for i in range(160 * y, 160 * y + 160, 2)).decode("cp437").rstrip()
            for y in range(25)]


def replay(path):
    folder, record = load(path)
    end = record.get("end")
    if not end:
        sys.exit("%s: the record has no end (QEMU did not end through QMP's quit)" % path)
    started = time.monotonic()
    with Replay(folder, record) as m:
        m.command("replay-break", icount=end["icount"])
        m.command("cont")
        m.wait_for(lambda: m.command("query-status")["status"] != "running",
                   timeout=120 + 3 * end["seconds"], interval=0.1,
                   what="the replay to reach instruction %d" % end["icount"])
        screen, icount = m.end_state()
    recorded = bytes.fromhex(end["screen"])
    print("replayed %s in %.1f s (recorded in %.1f s)" % (
        os.path.relpath(folder), time.monotonic() - started, end["seconds"]))
    print("instruction count: recorded %d, replayed %d" % (end["icount"], icount))
    same = [i for i in range(2000) if recorded[2 * i:2 * i + 2] == screen[2 * i:2 * i + 2]]
    print("screen: %d of 2000 cells alike (characters and attributes)" % len(same))
    rows, expected = screen_rows(screen), screen_rows(recorded)
    for y in range(25):
        mark = " " if rows[y] == expected[y] else "!"
        print("%s|%s" % (mark, rows[y]))
        if mark == "!":
            print(" recorded: %s" % expected[y])
    return icount == end["icount"] and len(same) == 2000


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "--kernel":
        folder, record = load(args[1])
        print(kernel(folder, record))
    elif len(args) == 2 and args[0] == "--gdb-command":
        folder, _ = load(args[1])
        # gdb talks to the proxy (replay_proxy.py) through its input and output.
        print("cd %s && exec %s" % (shlex.quote(ROOT), shlex.join(
            [sys.executable, "-m", "tools.run.replay_proxy", folder])))
        print(QUIT_HINT, file=sys.stderr)
    elif len(args) == 1 and not args[0].startswith("-"):
        keep_tidy()
        sys.exit(0 if replay(args[0]) else 1)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
