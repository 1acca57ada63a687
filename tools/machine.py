"""A QEMU machine driven like a user would: read the text screen, take screendumps,
press keys. Used by the end-to-end tests, the soak and the screenshot tool.

The text screen is read with QMP's pmemsave of 0xb8000 (80 x 25 cells of character
and attribute); keys go in with send-key, which sends physical keys, so QEMU key
names are positions on a US keyboard (the German layout makes its 'y' a 'z').
"""
import os
import socket
import subprocess
import tempfile
import time
import zlib

from qmp import Qmp

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build"))


def image(name):
    return os.path.join(BUILD, name)


class Screen_Machine:
    """What every emulator the tests drive offers: its text screen as cells, read by
    polling, and a process whose end means the machine is gone."""
    name = "the emulator"

    def row_text(self, y, cells=None):
        cells = cells or self.cells()
        return bytes(c for c, _ in cells[80 * y:80 * y + 80]).decode("cp437")

    def text(self):
        cells = self.cells()
        return [self.row_text(y, cells) for y in range(25)]

    def wait_for(self, predicate, timeout=30, interval=0.05, what="condition"):
        deadline = time.monotonic() + timeout
        while True:
            value = predicate()
            if value:
                return value
            if self.proc.poll() is not None:
                raise AssertionError("%s exited while waiting for %s" % (self.name, what))
            if time.monotonic() > deadline:
                raise AssertionError("timed out after %s s waiting for %s" % (timeout, what))
            time.sleep(interval)

    def wait_for_text(self, needle, timeout=30):
        return self.wait_for(lambda: any(needle in r for r in self.text()), timeout,
                             what=repr(needle))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Machine(Screen_Machine):
    name = "QEMU"

    def __init__(self, kernel=None, cdrom=None, extra=(), stop_at=None, reboot=False):
        """stop_at: a symbol of the kernel (nm -C name) at which the machine is held,
        through QEMU's gdb stub, until resume() is called. Without reboot, a reset of the
        machine ends QEMU (-no-reboot)."""
        self.dir = tempfile.mkdtemp(prefix="qemu-")
        self.qmp_path = os.path.join(self.dir, "qmp")
        self.debug_path = os.path.join(self.dir, "debugcon")
        cmd = ["qemu-system-i386", "-m", "32", "-display", "none",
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
        cmd += list(extra)
        self.gdb = None
        if stop_at:
            self.gdb_path = os.path.join(self.dir, "gdb")
            cmd += ["-S", "-gdb", "unix:%s,server=on,wait=off" % self.gdb_path]
        self.started = time.monotonic()
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.sock = None
        self._connect()
        if stop_at:
            self._break_at(symbol_address(kernel or image("kernel.elf"), stop_at))

    # ---- gdb stub: hold the machine at one address ----
    def _gdb_send(self, data):
        packet = "$%s#%02x" % (data, sum(data.encode()) % 256)
        self.gdb.sendall(packet.encode())

    def _gdb_reply(self, timeout):
        self.gdb.settimeout(timeout)
        buf = b""
        while True:
            buf += self.gdb.recv(4096)
            start = buf.find(b"$")
            end = buf.find(b"#", start)
            if start >= 0 and end >= 0 and len(buf) >= end + 3:
                self.gdb.sendall(b"+")
                return buf[start + 1:end].decode()

    def _break_at(self, address):
        self.gdb = socket.socket(socket.AF_UNIX)
        self.gdb.connect(self.gdb_path)
        self._gdb_send("Z0,%x,1" % address)
        assert self._gdb_reply(30) == "OK", "breakpoint not accepted"
        self._gdb_send("c")

    def wait_stopped(self, timeout=120):
        """Waits until the machine reaches the stop_at symbol; it stays halted there."""
        reply = self._gdb_reply(timeout)
        assert reply.startswith("T") or reply.startswith("S"), reply
        return time.monotonic() - self.started

    def resume(self):
        self._gdb_send("z0,0,1")
        self._gdb_send("D")
        self.gdb.close()
        self.gdb = None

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

    # ---- screen ----
    def memory(self, address, size):
        path = os.path.join(self.dir, "mem")
        self.command("pmemsave", val=address, size=size, filename=path)
        with open(path, "rb") as f:
            return f.read()

    def cells(self):
        """The 2000 cells as (character code, attribute) pairs, row by row."""
        raw = self.memory(0xb8000, 4000)
        return [(raw[i], raw[i + 1]) for i in range(0, 4000, 2)]

    def screendump(self, path):
        """A PPM screendump of what the adapter shows; returns (width, height, rgb bytes)."""
        self.command("screendump", filename=path)
        return read_ppm(path)

    # ---- keyboard ----
    def send_keys(self, *keys, hold_ms=50):
        """Each argument is one key or a chord: 'a', 'shift-a', 'ctrl-alt-delete'."""
        for k in keys:
            names = k.split("-") if k != "minus" else [k]
            self.command("send-key", keys=[{"type": "qcode", "data": n} for n in names],
                         **{"hold-time": hold_ms})

    def key_event(self, name, down):
        self.command("input-send-event", events=[
            {"type": "key", "data": {"down": down, "key": {"type": "qcode", "data": name}}}])

    # ---- life ----
    def debug_output(self):
        try:
            with open(self.debug_path, "rb") as f:
                return f.read().decode("latin-1")
        except FileNotFoundError:
            return ""

    def wait_exit(self, timeout=30):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.sock:
            self.sock.close()



def held_sheet(name, option, shown):
    """Boots the test image `name` with -fw_cfg name=opt/<option>,string=1, which makes it
    draw its sheet and stop; returns its cells and a screendump (width, height, rgb)."""
    with Machine(kernel=image(name), extra=["-fw_cfg", "name=opt/%s,string=1" % option]) as m:
        m.wait_for(lambda: shown in m.debug_output(), timeout=60, what=repr(shown))
        cells = m.cells()
        return cells, m.screendump(m.dir + "/sheet.ppm")


def near(p, q):
    """Two screendump colours alike within the rounding of the adapter's 6-bit palette."""
    return all(abs(a - b) <= 8 for a, b in zip(p, q))


def symbol_address(elf, name):
    out = subprocess.run(["nm", "-C", elf], stdout=subprocess.PIPE, check=True).stdout.decode()
    for line in out.splitlines():
        address, _, symbol = line.split(" ", 2)
        if symbol == name or symbol.startswith(name + "("):
            return int(address, 16)
    raise KeyError("%s not in %s" % (name, elf))


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    assert parts[0] == b"P6", "not a binary PPM"
    w, h = int(parts[1]), int(parts[2])
    return w, h, parts[4][:w * h * 3]


def write_png(path, w, h, rgb):
    def chunk(kind, body):
        c = kind + body
        return len(body).to_bytes(4, "big") + c + zlib.crc32(c).to_bytes(4, "big")
    rows = b"".join(b"\0" + rgb[y * w * 3:(y + 1) * w * 3] for y in range(h))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", w.to_bytes(4, "big") + h.to_bytes(4, "big")
                                       + b"\x08\x02\0\0\0")
    png += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def read_png(data):
    """(width, height, rgb bytes) of an 8-bit RGB or RGBA PNG, such as a browser's
    screenshot."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat = 8, b""
    while pos < len(data):
        size = int.from_bytes(data[pos:pos + 4], "big")
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + size]
        if kind == b"IHDR":
            w, h = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            assert body[8] == 8 and body[9] in (2, 6) and body[12] == 0, "8-bit RGB(A) only"
            bpp = 3 if body[9] == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += size + 12
    raw, stride = zlib.decompress(idat), w * bpp
    out, prev = bytearray(), bytearray(stride)
    for y in range(h):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        prev = line
        out += line if bpp == 3 else b"".join(line[i:i + 3] for i in range(0, stride, 4))
    return w, h, bytes(out)
