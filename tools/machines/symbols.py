"""Addresses and sizes of a kernel image's objects, from its debug information, and the
machine's own clock: the real-time clock's tick count (512 ticks a second) read from guest
memory, so that durations can be measured in the machine's time, whatever the host's load."""
import functools
import subprocess

TICKS_PER_SECOND = 512


@functools.lru_cache(maxsize=None)
def lookup(elf, *exprs):
    """(address, size) of each C++ expression naming an object of the image."""
    args = []
    for expr in exprs:
        args += ["-ex", "print/x (unsigned)&(%s)" % expr, "-ex", "print sizeof(%s)" % expr]
    out = subprocess.run(["gdb", "-batch", "-nx"] + args + [elf], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, check=True).stdout.decode().split()
    values = [out[i + 2] for i in range(0, len(out), 3)]
    return [(int(values[2 * i], 16), int(values[2 * i + 1])) for i in range(len(exprs))]


def clock_seconds(machine, elf):
    """The machine's time since its clock started, in seconds."""
    (address, size), = lookup(elf, "rtc.tick_count")
    return int.from_bytes(machine.memory(address, size), "little") / TICKS_PER_SECOND
