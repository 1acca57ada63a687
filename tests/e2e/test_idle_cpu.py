"""A machine whose threads are all blocked must halt the processor, not spin: QEMU's
own CPU use while the idle image waits stays far below one core. The same image spins
for a while first, which shows what a busy guest costs on this host."""
import os
import re
import time

from tools.machines.machine import Machine
from tools.machines.paths import image

TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User plus system time of every thread of the process so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def test_blocked_threads_leave_the_host_cpu_idle():
    with Machine(kernel=image("test-idle.elf")) as m:
        marks = {}
        for name in ("idle: spinning", "idle: all threads blocked", "idle: woken"):
            m.wait_for(lambda: name in m.debug_output(), timeout=120, interval=0.01,
                       what=repr(name))
            marks[name] = (time.monotonic(), cpu_seconds(m.proc.pid))

        def share(start, end):
            (t0, c0), (t1, c1) = marks[start], marks[end]
            assert t1 - t0 > 1, "phase %r too short to measure" % start
            return (c1 - c0) / (t1 - t0)

        busy = share("idle: spinning", "idle: all threads blocked")
        idle = share("idle: all threads blocked", "idle: woken")
        print("QEMU's CPU use: %.0f %% of a core while a thread spins, %.1f %% while all "
              "threads are blocked" % (100 * busy, 100 * idle))
        # A loaded host gives the spinning guest far less than a core, but still far more
        # than the halted one takes.
        assert busy > 0.03 and busy > 3 * idle, "the measurement sees a spinning guest"
        assert idle < 0.3
        assert m.wait_exit(timeout=60) == 1, m.debug_output()
        assert re.search(r"^\d+ passed, 0 failed$", m.debug_output(), re.M)
