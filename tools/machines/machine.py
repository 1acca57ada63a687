"""A QEMU machine driven like a user would: read the text screen, take screendumps,
press keys. Used by the end-to-end tests, the soak and the screenshot tool.

The text screen is read with QMP's pmemsave of 0xb8000 (80 x 25 cells of character
and attribute); keys go in with send-key, which sends physical keys, so QEMU key
names are positions on a US keyboard (the German layout makes its 'y' a 'z').

With fast=True the machine's time runs at the emulator's speed (QEMU's instruction
counter as its clock, which skips the time the processor halts), and the machine is held:
stopped while the host reads it and decides, running only while the host waits in
wait_for or let_run. Host-side latency then costs no machine time.
"""
import contextlib
import json
import os
import subprocess
import time

from tools.machines import symbols
from tools.machines.gdb_stub import Gdb_Stub
from tools.machines.paths import image
from tools.machines.pictures import read_ppm
from tools.machines.qmp import Qmp
from tools.machines.tidy import end_process, make_dir, remove_dir

# Text memory: 80 x 25 cells, each a character code and an attribute byte.
TEXT_MEMORY, TEXT_BYTES = 0xb8000, 4000


def text_cells(raw):
    """Text memory's bytes as (character code, attribute) pairs, row by row."""
    return [(raw[i], raw[i + 1]) for i in range(0, TEXT_BYTES, 2)]


class Screen_Machine:
    """What every emulator the tests drive offers: its text screen as cells, read by
    polling, and a process whose end means the machine is gone. The machine's process
    (with group, the process group it leads) and its folder end with close()."""
    name = "the emulator"
    proc = None
    group = False
    dir = None
    open_machines = set()  # every machine not yet closed, for close_all()

    def row_text(self, y, cells=None):
        cells = cells or self.cells()
        return bytes(c for c, _ in cells[80 * y:80 * y + 80]).decode("cp437")

    def text(self):
        cells = self.cells()
        return [self.row_text(y, cells) for y in range(25)]

    def wait_for(self, predicate, timeout=30, interval=0.05, what="condition", slice=None):
        """slice: on a held machine, the longest it runs between two looks (FAST_SLICE)."""
        deadline = time.monotonic() + timeout
        while True:
            value = predicate()
            if value:
                return value
            if self.exited():
                raise AssertionError("%s exited while waiting for %s" % (self.name, what))
            if time.monotonic() > deadline:
                raise AssertionError("timed out after %s s waiting for %s" % (timeout, what))
            self.let_run(interval, slice)

    def exited(self):
        return self.proc.poll() is not None

    def let_run(self, seconds, longest=None):
        """Lets the machine run for about that long of the host's time; a held one for
        at most `longest`."""
        time.sleep(seconds)

    def wait_for_text(self, needle, timeout=30, slice=None):
        return self.wait_for(lambda: any(needle in r for r in self.text()), timeout,
                             what=repr(needle), slice=slice)

    def start(self, cmd, **popen_args):
        self.started = time.monotonic()
        Screen_Machine.open_machines.add(self)
        self.proc = subprocess.Popen(cmd, start_new_session=self.group, **popen_args)

    def close(self):
        if self.proc:
            end_process(self.proc, self.group)
        remove_dir(self.dir)
        Screen_Machine.open_machines.discard(self)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def close_all():
    """Closes the machines still open, say those of threads that an interruption cut off."""
    for m in list(Screen_Machine.open_machines):
        m.close()


# A PC without QEMU's default drives and network card, and its standard VGA adapter: the
# BIOS's probe of the empty CD drive alone took 0.4 s of a fast machine's 0.6 s boot.
BOARD = ["-nodefaults", "-vga", "std"]
# The machine's clocks on QEMU's instruction counter, 1 ns an instruction, which jumps to
# the next timer's deadline while the processor halts; the clock chip on that time too.
FAST_TIME = ["-icount", "shift=0,sleep=off", "-rtc", "clock=vm"]
# How long a held machine runs between two looks of the host: while the guest halts, its
# time runs up to a hundred times faster than the host's, so a slice of 2 ms is up to
# 0.2 s of the machine's time, which bounds how late the host sees a change.
FAST_SLICE = 0.002
# A record: QEMU's log of the run, and the command line, screen and instruction count,
# and the image that holds the snapshot of the start.
RECORD_LOG = "replay.log"
RECORD_FILE = "record.json"
RECORD_DRIVE = "snapshots.qcow2"


def write_record(folder, **fields):
    """Adds fields to the record.json of a record's folder."""
    path = os.path.join(folder, RECORD_FILE)
    data = {}
    if os.path.exists(path):
        with open(path) as f:
            data = json.load(f)
    data.update(fields)
    with open(path, "w") as f:
        json.dump(data, f, indent=1)


def record_options(folder):
    """QEMU's options to record a run into folder, on the instruction counter, at the host's
    pace (with sleep=off recording stalls in the BIOS on QEMU 7.2 and 10.0). The snapshot
    "init" of the start, in an empty qcow2 image of the folder, is where a replay starts and
    where each reverse step of gdb replays from; without it reverse steps fail with E14."""
    drive = os.path.join(folder, RECORD_DRIVE)
    subprocess.run(["qemu-img", "create", "-q", "-f", "qcow2", drive, "64M"], check=True)
    return ["-icount", "shift=auto,rr=record,rrfile=%s,rrsnapshot=init"
            % os.path.join(folder, RECORD_LOG), "-drive", "file=%s,if=none,id=rr" % drive,
            "-net", "none", "-rtc", "clock=vm"]


class Machine(Screen_Machine):
    name = "QEMU"
    gdb = sock = None
    held = False
    keys = 0  # key presses and key events taken, for the soak's figures

    def __init__(self, kernel=None, cdrom=None, extra=(), stop_at=None, reboot=False,
                 fast=False, record=None):
        """stop_at: a symbol of the kernel (nm -C name), or an address, at which the
        machine stops through QEMU's gdb stub and stays. Without reboot, a reset of the
        machine ends QEMU (-no-reboot). fast: the machine's time at the emulator's
        speed, and the machine held (see above). record: a folder to record the run into,
        at the host's pace, for tools/run/replay.py."""
        self.kernel = kernel
        self.record = record
        self.dir = make_dir("qemu-")
        self.qmp_path = os.path.join(self.dir, "qmp")
        self.debug_path = os.path.join(self.dir, "debugcon")
        self.gdb_path = os.path.join(self.dir, "gdb")
        cmd = ["qemu-system-i386", "-m", "32", "-display", "none", *BOARD,
               "-serial", "none", "-monitor", "none",
               "-qmp", "unix:%s,server=on,wait=off" % self.qmp_path,
               "-debugcon", "file:" + self.debug_path,
               "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04"]
        if not reboot:
            cmd += ["-no-reboot"]
        if kernel:
            cmd += ["-kernel", kernel]
        if cdrom:
            cmd += ["-cdrom", cdrom]
        if fast:
            cmd += FAST_TIME
        if record:
            cmd += record_options(record)
        cmd += list(extra)
        if stop_at is not None:
            cmd += ["-S", "-gdb", "unix:%s,server=on,wait=off" % self.gdb_path]
        try:
            if self.record:
                self._write_record(argv=[a.replace(self.dir, "{dir}").replace(
                    os.path.abspath(record), "{record}") for a in cmd])
            self.start(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self._connect()
            if fast:
                self.command("stop")
                self.held = True
            if stop_at is not None:
                self._break_at(stop_at if isinstance(stop_at, int) else
                               symbol_address(kernel or image("kernel.elf"), stop_at))
        except BaseException:
            self.close()
            raise

    # ---- gdb stub: hold the machine at one address ----
    def _break_at(self, address):
        self.gdb = Gdb_Stub(self.gdb_path)
        self.gdb.break_at(address)
        self.released = time.monotonic()
        self.gdb.cont()

    def wait_stopped(self, timeout=120):
        """Waits until the machine reaches stop_at, where it stays; the seconds since QEMU
        started."""
        self.gdb.wait_stopped(timeout)
        return time.monotonic() - self.started

    def eip(self):
        return self.gdb.eip()

    # ---- QMP ----
    def _connect(self):
        try:
            self.qmp = Qmp(self.qmp_path, alive=lambda: self.proc.poll() is None)
        except RuntimeError:
            if self.proc.poll() is not None:
                raise RuntimeError("QEMU exited: %s" % self.proc.stderr.read().decode())
            raise
        self.sock = self.qmp.sock

    def command(self, name, **args):
        return self.qmp.command(name, **args)

    def hmp(self, line):
        return self.command("human-monitor-command", **{"command-line": line})

    def let_run(self, seconds, longest=None):
        if not self.held:
            return time.sleep(seconds)
        self._resume()
        time.sleep(min(seconds, longest or FAST_SLICE))
        self._hold_again()

    def run_for(self, seconds, elf=None):
        """Lets the machine run for that long of its own time, by its clock's ticks."""
        elf = elf or self.kernel
        end = symbols.clock_seconds(self, elf) + seconds
        deadline = time.monotonic() + 60 + 5 * seconds
        while True:
            left = end - symbols.clock_seconds(self, elf)
            if left <= 0:
                return
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("%s s of the machine's time did not pass" % seconds)
            # Longer slices while far from the end: a held machine runs about 25 times
            # faster than the host's clock.
            self.let_run(max(0.001, min(0.05, left / 100)), longest=0.05)

    # ---- screen ----
    def memory(self, address, size):
        path = os.path.join(self.dir, "mem")
        self.command("pmemsave", val=address, size=size, filename=path)
        with open(path, "rb") as f:
            return f.read()

    def cells(self):
        """The 2000 cells as (character code, attribute) pairs, row by row."""
        return text_cells(self.memory(TEXT_MEMORY, TEXT_BYTES))

    def screendump(self, path):
        """A PPM screendump of what the adapter shows; returns (width, height, rgb bytes)."""
        self.command("screendump", filename=path)
        return read_ppm(path)

    # ---- keyboard ----
    def send_keys(self, *keys, hold_ms=50):
        """Each argument is one key or a chord: 'a', 'shift-a', 'ctrl-alt-delete'."""
        with self.taking_keys():
            for k in keys:
                self.keys += 1
                names = k.split("-") if k != "minus" else [k]
                self.command("send-key", keys=[{"type": "qcode", "data": n} for n in names],
                             **{"hold-time": hold_ms})

    def key_event(self, name, down):
        self.keys += 1
        with self.taking_keys():
            self.command("input-send-event", events=[
                {"type": "key", "data": {"down": down, "key": {"type": "qcode", "data": name}}}])

    @contextlib.contextmanager
    def running(self):
        """Inside, a held machine runs on as an unheld one does, for a host that keeps up
        with it: keys go in at once and let_run waits on the host's clock."""
        if not self.held:
            yield
            return
        self._resume()
        self.held = False
        try:
            yield
        finally:
            self.held = True
            self._hold_again()

    @contextlib.contextmanager
    def taking_keys(self):
        """QEMU drops the input of a stopped machine: a held one runs while keys go in. A
        key's release follows on the machine's clock, while the machine runs next."""
        if self.held:
            self._resume()
        try:
            yield
        finally:
            if self.held:
                self._hold_again()

    def _resume(self):
        """Lets a held machine run; it stays held for _hold_again."""
        self._held_command("cont")

    def _hold_again(self):
        """Stops the machine again."""
        self._held_command("stop")

    def _held_command(self, name):
        """A reset under -no-reboot may end QEMU before or while a held machine is resumed
        or stopped: a connection closed by an exit is that exit, not a failure."""
        try:
            self.command(name)
        except (OSError, RuntimeError):
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                raise RuntimeError("QEMU does not answer QMP and runs on")
            self.held = False

    # ---- life ----
    def debug_output(self):
        try:
            with open(self.debug_path, "rb") as f:
                return f.read().decode("latin-1")
        except FileNotFoundError:
            return ""

    def wait_exit(self, timeout=30):
        if self.held and self.proc.poll() is None:
            self._resume()
        self.held = False
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    # ---- record ----
    def _write_record(self, **fields):
        write_record(self.record, **fields)

    def end_state(self):
        """The screen's 4000 bytes and the instruction count; the machine stays stopped."""
        self.command("stop")
        self.held = True
        return self.memory(TEXT_MEMORY, TEXT_BYTES), self.command("query-replay")["icount"]

    def _end_record(self):
        """The record is whole only once QEMU ends through QMP's quit. The machine runs on a
        little after the end's reading: a replay stopping at the instruction where the
        record's quit comes would race the replayed quit."""
        try:
            screen, icount = self.end_state()
            self._write_record(end={"icount": icount, "screen": screen.hex(),
                                    "seconds": time.monotonic() - self.started})
            self.command("cont")
            time.sleep(0.2)
            self.command("quit")
        except (OSError, RuntimeError):
            pass
        try:
            self.proc.wait(30)
        except subprocess.TimeoutExpired:
            pass

    def close(self):
        if self.record and self.proc and self.proc.poll() is None:
            self._end_record()
        for s in (self.gdb, self.sock):
            if s:
                s.close()
        super().close()


def held_sheet(name, option, shown):
    """Boots the test image `name` with -fw_cfg name=opt/<option>,string=1, which makes it
    draw its sheet and stop; returns its cells and a screendump (width, height, rgb)."""
    with Machine(kernel=image(name), extra=["-fw_cfg", "name=opt/%s,string=1" % option]) as m:
        m.wait_for(lambda: shown in m.debug_output(), timeout=60, what=repr(shown))
        cells = m.cells()
        return cells, m.screendump(m.dir + "/sheet.ppm")


def symbol_address(elf, name):
    out = subprocess.run(["nm", "-C", elf], stdout=subprocess.PIPE, check=True).stdout.decode()
    for line in out.splitlines():
        address, _, symbol = line.split(" ", 2)
        if symbol == name or symbol.startswith(name + "("):
            return int(address, 16)
    raise KeyError("%s not in %s" % (name, elf))
