"""How long reverse steps take in gdb on records of a game, by the record's length: for each
length, a record of the debugging image (a game started, then left to its clock), then
its replay under gdb run to near its end, a stepi, and the times of reverse-stepi and
reverse-continue there (to the previous run of the interval timer's epilogue).

    python3 -m tools.figures.reverse_bench BUILD [SECONDS...]     (default: 10 60)

make replay-gdb's proxy (tools/run/replay_proxy.py) runs reverse steps from spare replays
parked behind the one gdb sees; the figures show what that costs on a record of each
length. Runs with the qemu-system-i386 on PATH.
"""
import os
import re
import subprocess
import sys
import time

from tools.machines.machine import Machine
from tools.machines.paths import ROOT
from tools.machines.product import QUESTION
from tools.machines.tidy import keep_tidy, make_dir, remove_dir
from tools.run import replay

# Steps of the replay under gdb, each timed: to an instruction near the record's end, on to
# the interval timer's next epilogue (ten a second), a step, and back.
STEPS = [("forward to near the end", ["continue", "break Watch::epilogue", "continue"]),
         ("stepi", ["stepi"]), ("reverse-stepi", ["reverse-stepi"]),
         ("reverse-continue", ["reverse-continue"])]


def record(folder, elf, seconds):
    kernel = os.path.join(folder, "kernel.elf")
    with open(elf, "rb") as f, open(kernel, "wb") as copy:
        copy.write(f.read())
    started = time.monotonic()
    with Machine(kernel=kernel, record=folder) as m:
        m.wait_for_text(QUESTION, timeout=60)
        m.send_keys("s")
        time.sleep(max(0.0, seconds - (time.monotonic() - started)))


def timed_replay(folder):
    """Seconds of each step, and the instruction counts gdb saw."""
    where, kept = replay.load(folder)
    # The record's machine time runs slower than the host's by a varying part, so the
    # stop near the end is one at an instruction count: 2 % of the instructions before it.
    commands = ["set pagination off", "monitor replay_break %d" % (kept["end"]["icount"] * 0.98)]
    for name, step in STEPS:
        commands += (["python print('MARK', __import__('time').monotonic())"] + step
                     + ["python print('MARK', __import__('time').monotonic())",
                        "monitor info replay"])
    gdb_command = subprocess.run(
        [sys.executable, "-m", "tools.run.replay", "--gdb-command", folder],
        capture_output=True, text=True, check=True, cwd=ROOT).stdout.strip()
    done = subprocess.run(
        ["gdb", "-q", "-batch", "-nx", replay.kernel(where, kept),
         "-ex", "target remote | " + gdb_command]
        + [a for c in commands for a in ("-ex", c)] + ["-ex", "kill"],
        capture_output=True, text=True, cwd=ROOT, timeout=3600)
    marks = [float(t) for t in re.findall(r"^MARK (\S+)$", done.stdout, re.M)]
    counts = [int(n) for n in re.findall(r"instruction count = (\d+)", done.stdout + done.stderr)]
    if len(marks) != 2 * len(STEPS) or len(counts) != len(STEPS):
        raise RuntimeError("the replay under gdb did not answer:\n" + done.stdout + done.stderr)
    return [marks[2 * i + 1] - marks[2 * i] for i in range(len(STEPS))], counts


def main(args):
    keep_tidy()
    build, lengths = args[0], [float(s) for s in args[1:] or ["10", "60"]]
    elf = os.path.join(build, "debug", "kernel.elf")
    version = subprocess.run(["qemu-system-i386", "--version"], capture_output=True,
                             text=True).stdout.splitlines()[0]
    print("Reverse steps in make replay-gdb by the record's length (%s):" % version)
    for seconds in lengths:
        folder = make_dir("reverse-bench-")
        try:
            record(folder, elf, seconds)
            times, counts = timed_replay(folder)
        finally:
            remove_dir(folder)
        print("  record of %.0f s, %d instructions: %s" % (seconds, counts[0], ", ".join(
            "%s %.1f s" % (name, t) for (name, _), t in zip(STEPS, times))), flush=True)
        print("    instruction counts after each: %s" % " ".join(map(str, counts)))


if __name__ == "__main__":
    main(sys.argv[1:])
