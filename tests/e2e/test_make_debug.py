"""make debug as a user meets it without X: gdb stops at kernel_main with symbols, prints
the text screen with `screen`, and quitting kills QEMU at once, even when gdb's input is
not a terminal. And the two-terminal way: make qemu-nox-gdb in a tmux pane, halted, and
make gdb attached to it, which stops at kernel_main and reads the same screen.

In a terminal (tmux), for make debug and make gdb alike: `screen` prints all 25 rows
although gdb's pager would stop after a few, Ctrl+C stops the machine in gdb and not
make, and quit asks nothing and leaves make with status 0. The first terminal's line
says the machine is halted for gdb only while it is."""
import os
import socket
import subprocess
import tempfile
import time

from test_boot_screen import MESSAGE, TITLE
from test_terminal import Pane
from tools.machines.paths import BUILD, ROOT
from tools.machines.tidy import command_line, marked, process_tree
from tools.run.qemu_terminal import HINT

# gdb runs to where the boot screen is complete, then prints it.
SCREEN = b"break start_system\ncontinue\nscreen\n"


def test_gdb_stops_at_kernel_main_and_takes_qemu_with_it():
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    # The build is what make test has just done; only the debug recipe runs here.
    # Output into a file: a QEMU left behind would hold a pipe open for ever.
    with tempfile.TemporaryFile() as log, process_tree(
            ["make", "-s", "-o", "debug-images", "BUILD=" + BUILD, "debug"], cwd=ROOT, env=env,
            stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT) as make:
        try:
            make.communicate(b"bt\nx/2hx 0xb8000\n" + SCREEN, timeout=180)
        except subprocess.TimeoutExpired:
            pass
        ended = make.poll() is not None
        # gdb gives QEMU a session of its own; the mark finds it there.
        deadline = time.monotonic() + 30
        while True:
            left = [c for c in map(command_line, marked(make.mark)) if "qemu-system" in c]
            if not left or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        log.seek(0)
        out = log.read().decode(errors="replace")
    assert ended, "make debug did not end:\n" + out
    assert "Breakpoint 1, kernel_main ()" in out, out
    assert "in kernel_entry (flag=1)" in out, out
    assert "0xb8000:" in out, out
    assert_screen(out)
    # Detaching would leave gdb waiting for QEMU to end; quit kills it instead.
    assert "detached" not in out, out
    assert not left, "QEMU still running after gdb quit: %s" % left


def assert_screen(out, framed=True):
    """The boot screen as screen printed it: in a frame, or in the 25 lines after the
    command where the terminal has 80 columns, each a line of its own."""
    lines = out.splitlines()
    if framed:
        rows = [line[1:81] for line in lines if line.startswith("|") and len(line) == 82]
    else:
        at = max(i for i, line in enumerate(lines) if line.startswith("(gdb) screen"))
        rows = [line.ljust(80) for line in lines[at + 1:at + 26]]
        assert "(gdb)" in lines[at + 26] and all(len(r) == 80 for r in rows), out
    assert len(rows) == 25, out
    assert rows[rows.index(TITLE + " ") - 4].rstrip() == MESSAGE, rows
    assert set(rows[rows.index(TITLE + " ") - 1]) == {"\u2584"}, "the logo's half blocks"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def history(pane):
    """Everything the pane has shown, its scrolled-off lines too."""
    return pane.tmux("capture-pane", "-p", "-t", "t", "-S", "-", "-E", "-")


def say(pane, line, then, what, *stuck):
    """Types a line to gdb and waits until the pane shows `then`, or one of `stuck`, or
    its shell has ended."""
    pane.tmux("send-keys", "-t", "t", line, "Enter")
    pane.wait_for(lambda: any(s in history(pane) for s in (then,) + stuck) or pane.ended(),
                  what, timeout=120)


def gdb_session(pane, framed=True):
    """A user's session in a gdb that has stopped at kernel_main: the screen with a pager
    of 10 lines, Ctrl+C while the machine runs, then quit; returns the pane's history."""
    pane.wait_for(lambda: "Breakpoint 1, kernel_main ()" in history(pane),
                  "gdb at kernel_main", timeout=120)
    say(pane, "set height 10", "(gdb) set height 10", "gdb to take the height")
    say(pane, "break start_system", "Breakpoint 2 at", "the breakpoint")
    say(pane, "continue", "Breakpoint 2, start_system", "gdb at start_system")
    say(pane, "screen", TITLE[:40], "the screen", "--Type <RET>")
    assert_screen(history(pane), framed)
    say(pane, "continue", "Continuing.", "the machine to run")
    time.sleep(1)
    pane.tmux("send-keys", "-t", "t", "C-c")
    pane.wait_for(lambda: "received signal SIGINT" in history(pane), "gdb to stop the machine")
    say(pane, "quit", "make status", "make to end", "Quit anyway")
    out = history(pane)
    assert "make status 0" in out, out
    for said in ("Quit anyway", "make: ***", "--Type <RET>"):
        assert said not in out, out
    return out


def test_make_debug_in_a_terminal():
    pane = Pane("cd %s && env -u DISPLAY make -s -o debug-images BUILD=%s debug;"
                " echo make status $?" % (ROOT, BUILD), 100, 60)
    try:
        gdb_session(pane)
    finally:
        pane.close()


def test_two_terminals_qemu_halted_and_gdb_attached():
    port = free_port()
    make = ("cd %s && env -u DISPLAY make -s -o debug-images BUILD=%s GDBPORT=%d "
            % (ROOT, BUILD, port))
    pane = Pane(make + "qemu-nox-gdb")
    halted = "halted for gdb on port %d" % port
    try:
        pane.wait_for(lambda: halted in pane.lines()[25], "QEMU halted, saying so")
        # gdb in a terminal of 80 columns: the screen without its frame fits.
        gdb = Pane(make + "gdb; echo make status $?", 80, 60)
        try:
            out = gdb_session(gdb, framed=False)
        finally:
            gdb.close()
        assert "detached" in out.lower(), out
        # gdb detached on quit: the machine runs on in the other terminal, which says so.
        pane.wait_for(lambda: pane.lines()[25].strip() == HINT, "the hint after detaching")
        pane.wait_for(lambda: any(TITLE[:40] in line for line in pane.lines()),
                      "the boot screen in the pane")
        assert not pane.ended()
        pane.type("C-a", "x")
        pane.wait_for(pane.ended, "QEMU to end")
    finally:
        pane.close()
