"""Boots an image in this terminal as make run-nox does, recording the run with QEMU's
record/replay, with a snapshot of the start, so that gdb can run it backwards (make record,
make record-demo).

    python3 -m tools.run.record IMAGE

The record goes into a new folder of build/records/: QEMU's log, the snapshot image, a
copy of IMAGE and record.json (tools/run/replay.py reads them). Ctrl-A x ends it: the
screen and the instruction count at that moment are kept as the record's end, and the
last lines say how to replay it.
"""
import datetime
import os
import shutil
import sys
import time

from tools.machines.machine import record_options, write_record
from tools.machines.paths import BUILD, ROOT
from tools.machines.tidy import keep_dir, keep_tidy, make_dir
from tools.run import qemu_terminal
from tools.run.replay_ladder import LAGS
from tools.run.run_qemu import QEMU

RECORDS = os.path.join(BUILD, "records")
# What a reverse step costs on QEMU 7.2 and 10.0, as measured (docs/debugging.md).
REVERSE_COST = ("Reverse steps start from spare replays parked up to %.0f s behind (reverse-stepi "
                "about 1 s); a stop further back replays from the start at the recorded pace."
                % LAGS[-1])


def replay_lines(folder):
    where = os.path.relpath(folder, ROOT)
    if where.startswith(".."):
        where = folder
    return ["make replay REPLAY=%s" % where, "make replay-gdb REPLAY=%s" % where]


class Recording(qemu_terminal.Supervisor):
    """The terminal's supervisor, which keeps the record's end before it quits."""

    def __init__(self, command, folder):
        super().__init__(command)
        self.folder = folder
        self.started = time.monotonic()

    def read_cursor(self, old):
        """No cursor: reading it reaches the adapter's ports from outside the machine, which
        a replay would not do again, and a replay has to meet the very states recorded."""
        return None

    def act(self, key):
        if key in b"rR":
            # Measured on QEMU 7.2: after a reset the recording machine stays blank.
            self.prefix = False
            self.show("no reset while recording: QEMU's record stalls after one")
            return
        if key in b"xX" and self.qemu.poll() is None:
            self.keep_end()
        super().act(key)

    def keep_end(self):
        """The screen and instruction count where the record ends; the machine runs on a
        moment before the quit, so that a replay stopping there does not race the quit."""
        if self.qmp("stop") is None:
            return
        replay = self.qmp("query-replay") or {}
        self.read_screen()
        self.qmp("cont")
        if "icount" in replay:
            write_record(self.folder, end={"icount": replay["icount"],
                                           "screen": self.memory.hex(),
                                           "seconds": time.monotonic() - self.started})


def main(argv):
    if len(argv) != 1:
        sys.exit(__doc__)
    if not (os.isatty(0) and os.isatty(1)):
        sys.exit("QEMU's terminal mode needs a terminal on input and output")
    keep_tidy()
    image = argv[0]
    os.makedirs(RECORDS, exist_ok=True)
    stem = os.path.splitext(os.path.basename(image))[0]
    folder = make_dir("%s-%s-" % (stem, datetime.datetime.now().strftime("%Y%m%d-%H%M%S")),
                      parent=RECORDS)
    keep_dir(folder)
    # The replay needs this very image: the record keeps a copy.
    kernel = os.path.join(folder, os.path.basename(image))
    shutil.copy(image, kernel)
    command = (QEMU + ["-serial", "none", "-parallel", "none", "-monitor", "none"]
               + record_options(folder) + ["-kernel", kernel])
    # As the supervisor runs it, with its QMP socket where a replay puts its own.
    argv_kept = command + ["-display", "none", "-qmp", "unix:{dir}/qmp,server=on,wait=off"]
    write_record(folder, argv=[a.replace(folder, "{record}") for a in argv_kept])
    status = Recording(command, folder).run()
    print("The record is in %s; replay it with" % os.path.relpath(folder, ROOT))
    print(REVERSE_COST)
    for line in replay_lines(folder):
        print("  " + line)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
