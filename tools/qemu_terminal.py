"""QEMU's curses display in this terminal, under a small supervisor that keeps a way out.

QEMU's own curses keys reach its monitor only when Esc and 2 arrive within a few
milliseconds, or with Alt-2, which many terminals keep for themselves. The supervisor
runs QEMU on a pseudo terminal, passes every key through and takes Ctrl-A as a prefix
that waits at human speed, like QEMU's -nographic console: Ctrl-A x quits, Ctrl-A r
resets the machine, and so on, through QMP. On a terminal with rows to spare the last
row keeps the hint (otherwise it covers the bottom row for a few seconds); the machine's
screen is 80 x 25 cells, and a smaller terminal crops it, which is said before QEMU
starts. A machine started halted for gdb keeps a line saying so while it stands still,
and the hint while it runs (after gdb continues or detaches), as QMP's query-status says.
"""
import fcntl
import os
import pty
import re
import select
import signal
import struct
import sys
import termios
import time
import tty

from machine import make_dir, remove_dir
from qmp import Qmp

PREFIX = 0x01  # Ctrl-A
HINT = "Ctrl-A x quits, Ctrl-A r reboots, Ctrl-A h help"
HELP = "After Ctrl-A: x quit, r reset, d Ctrl+Alt+Del, c monitor/machine, a Ctrl-A"
SCREEN = (80, 25)
NOTE_SECONDS = 5
STATUS_SECONDS = 1  # how often a machine halted for gdb is asked whether it runs
WARNING_SECONDS = 3
# The terminal leaves its alternate screen when curses ends (and enters it on start).
ALTERNATE = re.compile(rb"\x1b\[\?(?:1049|1047|47)([hl])")


def terminal_size():
    """The terminal's own size: LINES and COLUMNS, which shutil and curses prefer, may be
    stale (exported before a resize) or made up (GNU readline sets 80 x 24 without one)."""
    try:
        size = os.get_terminal_size(1)
    except OSError:
        return 80, 24
    return size.columns or 80, size.lines or 24


def size_warning(columns, rows):
    if columns >= SCREEN[0] and rows >= SCREEN[1]:
        return None
    return "terminal %dx%d is smaller than the 80x25 screen: enlarge it" % (columns, rows)


class Supervisor:
    def __init__(self, command, halted=""):
        self.command = list(command)
        self.halted = halted
        self.status = halted or HINT
        self.next_status = time.monotonic() + STATUS_SECONDS if halted else None
        self.note = None
        self.note_until = 0
        self.drawing = False  # until QEMU's first output: curses may take another screen
        self.output = False
        self.prefix = False
        self.monitor = False
        self.dirty = False
        self.hung_up = False

    # ---- QEMU ----
    def qmp(self, name, timeout=5, **args):
        try:
            q = Qmp(self.qmp_path, timeout=timeout)
            try:
                return q.command(name, **args)
            finally:
                q.close()
        except (OSError, RuntimeError):
            if name == "quit":
                os.kill(self.pid, signal.SIGTERM)
            return None

    def act(self, key):
        """The key after the prefix; returns the bytes to pass to QEMU."""
        self.prefix = False
        if key in b"xX":
            self.show("quitting")
            self.qmp("quit")
        elif key in b"rR":
            self.qmp("system_reset")
            self.show("machine reset")
        elif key in b"dD":
            self.qmp("send-key", keys=[{"type": "qcode", "data": k}
                                       for k in ("ctrl", "alt", "delete")])
            self.show("Ctrl+Alt+Del sent")
        elif key in b"cC":
            # QEMU's curses switches consoles on Esc and a digit read together.
            self.monitor = not self.monitor
            self.show("QEMU monitor (Ctrl-A c back)" if self.monitor else "")
            return b"\x1b2" if self.monitor else b"\x1b1"
        elif key in b"aA\x01":
            return b"\x01"
        else:
            self.show(HELP)
        return b""

    def keys(self, data):
        out = bytearray()
        for b in data:
            if self.prefix:
                out += self.act(bytes([b]))
            elif b == PREFIX:
                self.prefix = True
            else:
                out.append(b)
        return bytes(out)

    def follow_status(self):
        """The halted line while the machine stands still, the hint while it runs;
        returns the seconds until the next question."""
        if self.next_status is None:
            return None
        left = self.next_status - time.monotonic()
        if left > 0:
            return left
        self.next_status = time.monotonic() + STATUS_SECONDS
        reply = self.qmp("query-status", timeout=0.5)
        if reply is not None:
            status = HINT if reply.get("running") else self.halted
            if status != self.status:
                self.status = status
                if self.status_row:
                    self.dirty = True
                else:
                    self.show(status)
        return STATUS_SECONDS

    # ---- terminal ----
    def layout(self):
        """QEMU gets the terminal less one row for the hint, when it can spare one."""
        columns, rows = terminal_size()
        self.status_row = rows if rows > SCREEN[1] else None
        inner = rows - 1 if self.status_row else rows
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", inner, columns, 0, 0))
        self.columns = columns
        self.dirty = True

    def resized(self):
        self.layout()
        warning = size_warning(*terminal_size())
        if warning:
            self.show(warning)

    def show(self, note):
        if self.note and not self.status_row:
            self.repaint()
        self.note = note or None
        self.note_until = time.monotonic() + NOTE_SECONDS
        self.dirty = True

    def expire(self):
        """Ends a note whose time is up; returns the seconds until that time."""
        if not self.note:
            return None
        left = self.note_until - time.monotonic()
        if left > 0:
            return left
        self.note = None
        self.dirty = True
        if not self.status_row:
            self.repaint()
        return None

    def repaint(self):
        """Curses repaints only what it changed itself; after a resize it repaints all."""
        os.kill(self.pid, signal.SIGWINCH)

    def draw(self, row, text):
        text = text[:self.columns].ljust(self.columns)
        self.write(("\x1b7\x1b[%d;1H\x1b[0;7m%s\x1b[0m\x1b8" % (row, text)).encode())

    def write(self, data):
        try:
            os.write(1, data)
        except OSError:
            self.hung_up = True  # the terminal is gone

    def redraw(self):
        self.dirty = False
        if not self.drawing:
            return
        if self.status_row:
            self.draw(self.status_row, self.note or self.status)
        elif self.note:
            # No spare row: the note covers the machine's bottom row for a while.
            self.draw(terminal_size()[1], self.note)

    # ---- run ----
    def run(self):
        print(self.status, flush=True)
        warning = size_warning(*terminal_size())
        if warning:
            print(warning, flush=True)
            time.sleep(WARNING_SECONDS)  # curses is about to cover it
        self.dir = make_dir("qemu-term-")
        try:
            status = self.supervise(warning)
        finally:
            remove_dir(self.dir)
        if not self.hung_up:
            print("\r\nQEMU ended (status %d); in the terminal Ctrl-A x quits, Ctrl-A r "
                  "reboots." % status, flush=True)
        return status

    def supervise(self, warning):
        """Runs QEMU to its end; an exception on the way kills it."""
        self.qmp_path = os.path.join(self.dir, "qmp")
        command = self.command + [
            "-display", "curses", "-qmp", "unix:%s,server=on,wait=off" % self.qmp_path]
        # Without LINES and COLUMNS, QEMU's curses takes the size that layout() gives its
        # pseudo terminal.
        env = {k: v for k, v in os.environ.items() if k not in ("LINES", "COLUMNS")}
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            try:
                os.execvpe(command[0], command, env)
            finally:
                os._exit(127)
        for s in (signal.SIGTERM, signal.SIGHUP):
            signal.signal(s, lambda *_: os.kill(self.pid, signal.SIGTERM))
        try:
            self.layout()
            if warning or not self.status_row:
                self.show(warning or self.status)
            signal.signal(signal.SIGWINCH, lambda *_: self.resized())
            saved = termios.tcgetattr(0)
            tty.setraw(0)
            try:
                self.relay()
            finally:
                if os.isatty(0):
                    termios.tcsetattr(0, termios.TCSAFLUSH, saved)
                signal.signal(signal.SIGWINCH, signal.SIG_DFL)
            return os.waitstatus_to_exitcode(os.waitpid(self.pid, 0)[1])
        except BaseException:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
            raise
        finally:
            os.close(self.master)

    def relay(self):
        while True:
            wait = min((w for w in (self.expire(), self.follow_status()) if w is not None),
                       default=None)
            if self.dirty:
                wait = 0.05
            try:
                ready = select.select([0, self.master], [], [], wait)[0]
            except InterruptedError:
                continue
            if not ready and self.dirty:
                self.redraw()
            if self.master in ready:
                try:
                    data = os.read(self.master, 65536)
                except OSError:
                    return  # QEMU has closed the terminal
                if not data:
                    return
                self.write(data)
                if not self.output:
                    self.output = self.drawing = True
                for mode in ALTERNATE.findall(data):
                    self.drawing = mode == b"h"
                self.dirty = True
            if 0 in ready:
                try:
                    data = os.read(0, 1024)
                except OSError:
                    data = b""
                self.hung_up = self.hung_up or not data
                data = self.keys(data)
                if data:
                    os.write(self.master, data)
            if self.hung_up:
                # The terminal's SIGHUP went to its session's leader alone (make, say,
                # which waits for us): nobody is left to quit QEMU.
                os.kill(self.pid, signal.SIGTERM)
                return


def run(command, halted=""):
    """halted: the line for a machine started halted (-S), while it stands still."""
    if not (os.isatty(0) and os.isatty(1)):
        sys.exit("QEMU's terminal mode needs a terminal on input and output")
    return Supervisor(command, halted).run()
