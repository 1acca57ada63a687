"""The machine's text screen in this terminal, drawn here from its text memory, under a
small supervisor that keeps a way out.

QEMU runs without a display of its own; the supervisor reads the screen over QMP, draws
it with the characters and colours of tools/run/text_display.py, and sends every key but
Ctrl-A to the machine as the key presses that type it. Ctrl-A is a prefix that waits at
human speed, like QEMU's -nographic console: Ctrl-A x quits, Ctrl-A r resets the machine,
and so on. On a terminal with rows to spare the last row keeps the hint (otherwise it
covers the bottom row for a few seconds); the machine's screen is 80 x 25 cells, and a
smaller terminal crops it, which is said before the screen is drawn.
A machine started halted for gdb keeps a line saying so while it stands still, and the
hint while it runs (after gdb continues or detaches), as QMP's query-status says.
"""
import os
import select
import signal
import subprocess
import sys
import termios
import time
import tty

from tools.machines.machine import TEXT_BYTES, TEXT_MEMORY
from tools.machines.tidy import end_process, make_dir, remove_dir
from tools.machines.qmp import Qmp
from tools.run import text_display

PREFIX = 0x01  # Ctrl-A
HINT = "Ctrl-A x quits, Ctrl-A r reboots, Ctrl-A h help"
HELP = "After Ctrl-A: x quit, r reset, d Ctrl+Alt+Del, c monitor, a Ctrl-A"
WAITING = "Ctrl-A: waiting for the next key (x quits, r reboots, h help)"
SCREEN = (text_display.COLUMNS, text_display.ROWS)
NOTE_SECONDS = 5
STATUS_SECONDS = 1  # how often a machine halted for gdb is asked whether it runs
WARNING_SECONDS = 3
TABLE = "text_glyphs.json"
# How often the screen is read: a frame's time while it changes, quicker for a moment after
# a key, slower once it has stood still for a quarter of a second.
INTERVAL, QUICK_INTERVAL, IDLE_INTERVAL = 0.04, 0.01, 0.1
QUICK_SECONDS, IDLE_SECONDS = 0.3, 0.25
CURSOR_SECONDS, IDLE_CURSOR_SECONDS = 0.5, 2.0
KEYS_AT_ONCE = 16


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
        # QEMU and what it is reached by, once run() has made the folder.
        self.dir = self.qmp_path = self.memory_path = None
        self.qemu = None
        self.link = None
        # The way out: the hint or the halted line, a note for a while over it.
        self.status = halted or HINT
        self.next_status = time.monotonic() + STATUS_SECONDS if halted else None
        self.note = None
        self.note_until = 0
        self.prefix = False
        # The terminal: its modes before, its size, its spare row, whether it hung up.
        self.saved = None
        self.columns = SCREEN[0]
        self.status_row = None
        self.dirty = False
        self.hung_up = False
        self.resizing = False
        # The machine's screen as last read, and its keys on their way in.
        self.memory = bytes(TEXT_BYTES)
        self.cursor = None
        self.cursor_at = 0
        self.quick_until = 0
        self.changed_at = 0
        self.chords = []
        self.table = text_display.load(self.table_path())
        self.screen = text_display.Screen(self.table, text_display.colours(),
                                          text_display.utf8())
        self.keys = text_display.Keys(self.table)

    def table_path(self):
        """The table is built beside the image it comes with."""
        for option in ("-kernel", "-cdrom"):
            if option in self.command[:-1]:
                image = self.command[self.command.index(option) + 1]
                return os.path.join(os.path.dirname(os.path.abspath(image)), TABLE)
        return TABLE

    # ---- QEMU ----
    def qmp(self, name, **args):
        try:
            if not self.link:
                self.link = Qmp(self.qmp_path, timeout=5)
            return self.link.command(name, **args)
        except (OSError, RuntimeError):
            if self.link:
                self.link.close()
                self.link = None
            if name == "quit":
                os.kill(self.qemu.pid, signal.SIGTERM)
            return None

    def hmp(self, line):
        return self.qmp("human-monitor-command", **{"command-line": line}) or ""

    def read_screen(self):
        if self.qmp("pmemsave", val=TEXT_MEMORY, size=TEXT_BYTES,
                    filename=self.memory_path) is None:
            return
        with open(self.memory_path, "rb") as f:
            memory = f.read()
        if len(memory) != TEXT_BYTES:
            return
        now = time.monotonic()
        changed = memory != self.memory
        if changed:
            self.changed_at = now
        self.memory = memory
        self.show_screen()
        # Reading the cursor stops the machine for a moment: only after a change of the
        # screen, at most a few times a second, and now and then for a cursor that moved
        # alone; after the screen is drawn, which is what a key press waits for.
        if now > self.cursor_at + (CURSOR_SECONDS if changed else IDLE_CURSOR_SECONDS):
            self.cursor_at = now
            self.cursor = self.read_cursor(self.cursor)
            self.show_screen()

    def show_screen(self):
        frame = self.screen.draw(self.memory, self.cursor)
        if frame:
            self.write(frame)
            self.dirty = self.dirty or (self.note and not self.status_row)

    def read_cursor(self, old):
        """The CRT controller's cursor location (registers 14, 15) and whether it shows
        (bit 5 of register 10). The guest uses the same index register at 0x3d4, so this
        happens only while the machine stands still between two instructions, where an
        index the guest has just written is read, used and put back. A running machine is
        stopped for it and goes on; one under gdb only while stopped there, since gdb may
        stop it meanwhile and must find it stopped."""
        status = self.qmp("query-status")
        if not status:
            return old
        running = status.get("running")
        if running and "-gdb" in self.command:
            return old
        if running:
            self.qmp("stop")
        try:
            index = port(self.hmp("i /b 0x3d4"))
            values = []
            for register in (14, 15, 10):
                self.hmp("o /b 0x3d4 %d" % register)
                values.append(port(self.hmp("i /b 0x3d5")))
            if index is not None:
                self.hmp("o /b 0x3d4 %d" % index)
        finally:
            if running:
                self.qmp("cont")
        if None in values or values[2] & 0x20:
            return None
        position = values[0] * 256 + values[1]
        if position >= text_display.CELLS:
            return None
        return position % text_display.COLUMNS, position // text_display.COLUMNS

    def send_keys(self):
        """QEMU takes key events at once into the keyboard controller's small buffer: a
        storm of them (a paste) goes in a few keys at a time, as the machine reads them."""
        batch, self.chords = self.chords[:KEYS_AT_ONCE], self.chords[KEYS_AT_ONCE:]
        for chord in batch:
            event = lambda key, down: {"type": "key", "data": {
                "down": down, "key": {"type": "number", "data": key}}}
            self.qmp("input-send-event", events=[event(k, True) for k in chord] +
                     [event(k, False) for k in reversed(chord)])
        if batch:
            self.quick_until = time.monotonic() + QUICK_SECONDS

    def act(self, key):
        """The key after the prefix."""
        self.prefix = False
        self.show(None)
        if key in b"xX":
            self.show("quitting")
            self.qmp("quit")
        elif key in b"rR":
            self.qmp("system_reset")
            self.show("machine reset")
        elif key in b"dD":
            self.chords.append([text_display.CTRL, text_display.ALT, text_display.DELETE])
            self.show("Ctrl+Alt+Del sent")
        elif key in b"cC":
            self.monitor()
        elif key in b"aA\x01":
            self.chords += self.keys.feed(b"\x01")
        else:
            self.show(HELP)

    def typed(self, data):
        plain = bytearray()
        for b in data:
            if self.prefix:
                self.chords += self.keys.feed(bytes(plain))
                plain.clear()
                self.act(bytes([b]))
            elif b == PREFIX:
                self.prefix = True
                self.show(WAITING)
            else:
                plain.append(b)
        self.chords += self.keys.feed(bytes(plain))

    def monitor(self):
        """QEMU's monitor line by line, on the terminal's main screen."""
        self.leave()
        termios.tcsetattr(0, termios.TCSAFLUSH, self.saved)
        self.write(b"QEMU monitor (the machine runs on); an empty line goes back to it.\n")
        try:
            while self.qemu.poll() is None:
                self.write(b"(qemu) ")
                line = sys.stdin.readline()
                if not line.strip():
                    break
                self.write(self.hmp(line.strip()).replace("\r\n", "\n").encode())
        finally:
            tty.setraw(0)
            self.enter()

    def follow_status(self):
        """The halted line while the machine stands still, the hint while it runs;
        returns the seconds until the next question."""
        if self.next_status is None:
            return None
        left = self.next_status - time.monotonic()
        if left > 0:
            return left
        self.next_status = time.monotonic() + STATUS_SECONDS
        reply = self.qmp("query-status")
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
        """The screen gets the terminal less one row for the hint, when it can spare one."""
        columns, rows = terminal_size()
        self.status_row = rows if rows > SCREEN[1] else None
        self.columns = columns
        self.screen.resize(columns, rows)
        self.write(b"\x1b[0m\x1b[2J")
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
        """The bottom row of the machine comes back from under a note."""
        self.screen.invalidate(terminal_size()[1] - 1)

    def draw(self, row, text):
        text = text[:self.columns].ljust(self.columns)
        self.write(("\x1b7\x1b[%d;1H\x1b[0;7m%s\x1b[0m\x1b8" % (row, text)).encode())

    def write(self, data):
        try:
            while data:
                data = data[os.write(1, data):]
        except OSError:
            self.hung_up = True  # the terminal is gone

    def redraw(self):
        self.dirty = False
        if self.status_row:
            self.draw(self.status_row, self.note or self.status)
        elif self.note:
            # No spare row: the note covers the machine's bottom row for a while.
            self.draw(terminal_size()[1], self.note)

    def enter(self):
        self.write(b"\x1b[?1049h\x1b[?25l")
        self.layout()

    def leave(self):
        """The cursor shows on both screens: some terminals keep its mode apart for each."""
        self.write(b"\x1b[0m\x1b[?25h\x1b[?1049l\x1b[?25h")

    # ---- run ----
    def run(self):
        print(self.status, flush=True)
        warning = size_warning(*terminal_size())
        if warning:
            print(warning, flush=True)
            time.sleep(WARNING_SECONDS)  # the screen is about to cover it
        self.dir = make_dir("qemu-term-")
        self.qmp_path = os.path.join(self.dir, "qmp")
        self.memory_path = os.path.join(self.dir, "screen")
        try:
            status = self.supervise(warning)
        finally:
            remove_dir(self.dir)
        if not self.hung_up:
            print("\r\nQEMU ended (status %d)." % status, flush=True)
        return status

    def supervise(self, warning):
        """Runs QEMU to its end; an exception on the way kills it."""
        command = self.command + [
            "-display", "none", "-qmp", "unix:%s,server=on,wait=off" % self.qmp_path]
        with open(os.path.join(self.dir, "log"), "w+b") as log:
            self.qemu = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log,
                                         stderr=log)
            for s in (signal.SIGTERM, signal.SIGHUP):
                signal.signal(s, lambda *_: os.kill(self.qemu.pid, signal.SIGTERM))
            try:
                self.saved = termios.tcgetattr(0)
                signal.signal(signal.SIGWINCH, lambda *_: setattr(self, "resizing", True))
                try:
                    tty.setraw(0)
                    self.enter()
                    if warning or not self.status_row:
                        self.show(warning or self.status)
                    self.relay()
                finally:
                    self.leave()
                    try:
                        termios.tcsetattr(0, termios.TCSAFLUSH, self.saved)
                    except termios.error:
                        pass  # the terminal has hung up
                    signal.signal(signal.SIGWINCH, signal.SIG_DFL)
                status = self.qemu.wait()
            except BaseException:
                end_process(self.qemu)
                raise
            finally:
                if self.link:
                    self.link.close()
            log.seek(0)
            said = log.read().decode(errors="replace").strip()
            if said:
                print(said, flush=True)
        return status

    def interval(self):
        now = time.monotonic()
        if now < self.quick_until:
            return QUICK_INTERVAL
        return INTERVAL if now < self.changed_at + IDLE_SECONDS else IDLE_INTERVAL

    def relay(self):
        polled = 0
        while self.qemu.poll() is None:
            if self.resizing:
                self.resizing = False
                self.resized()
            now = time.monotonic()
            interval = self.interval()
            wait = max(0, polled + interval - now)
            for left in (self.expire(), self.follow_status()):
                if left is not None:
                    wait = min(wait, left)
            try:
                ready = select.select([0], [], [], wait)[0]
            except InterruptedError:
                continue
            if ready:
                try:
                    data = os.read(0, 1024)
                except OSError:
                    data = b""
                self.hung_up = self.hung_up or not data
                self.typed(data)
            if self.hung_up:
                # The terminal's SIGHUP went to its session's leader alone (make, say,
                # which waits for us): nobody is left to quit QEMU.
                os.kill(self.qemu.pid, signal.SIGTERM)
                return
            self.send_keys()
            interval = self.interval()
            if time.monotonic() >= polled + interval:
                polled = time.monotonic()
                self.read_screen()
            if self.dirty:
                self.redraw()


def port(reply):
    """The value in the monitor's answer to i, "portb[0x03d4] = 0x0f"."""
    value = reply.rpartition("=")[2].strip()
    return int(value, 16) if value.startswith("0x") else None


def run(command, halted=""):
    """halted: the line for a machine started halted (-S), while it stands still."""
    if not (os.isatty(0) and os.isatty(1)):
        sys.exit("QEMU's terminal mode needs a terminal on input and output")
    return Supervisor(command, halted).run()
