"""make debug as a user meets it without X: gdb stops at kernel_main with symbols, prints
the text screen with `screen`, and quitting kills QEMU at once, even when gdb's input is
not a terminal. And the two-terminal way: make qemu-nox-gdb in a tmux pane, halted, and
make gdb attached to it, which stops at kernel_main and reads the same screen."""
import os
import socket
import subprocess
import tempfile
import time

from machine import BUILD, ROOT, command_line, marked, process_tree
from test_boot_screen import MESSAGE, TITLE
from test_terminal import Pane

# gdb runs to where the boot screen is complete, then prints it.
SCREEN = b"break start_system\ncontinue\nscreen\n"


def test_gdb_stops_at_kernel_main_and_takes_qemu_with_it():
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    # The build is what make test has just done; only the debug recipe runs here.
    # Output into a file: a QEMU left behind would hold a pipe open for ever.
    with tempfile.TemporaryFile() as log, process_tree(
            ["make", "-s", "-o", "all", "BUILD=" + BUILD, "debug"], cwd=ROOT, env=env,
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


def assert_screen(out):
    rows = [line[1:81] for line in out.splitlines() if line.startswith("|") and len(line) == 82]
    assert len(rows) == 25, out
    assert rows[rows.index(TITLE + " ") - 4].rstrip() == MESSAGE, rows
    assert set(rows[rows.index(TITLE + " ") - 1]) == {"\u2584"}, "the logo's half blocks"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def test_two_terminals_qemu_halted_and_gdb_attached():
    port = free_port()
    make = ["make", "-s", "-o", "all", "BUILD=" + BUILD, "GDBPORT=%d" % port]
    pane = Pane("cd %s && env -u DISPLAY %s qemu-nox-gdb" % (ROOT, " ".join(make)))
    try:
        pane.wait_for(lambda: "halted for gdb on port %d" % port in pane.lines()[25],
                      "QEMU halted, saying so")
        with process_tree(make + ["gdb"], cwd=ROOT, stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE) as gdb:
            out = gdb.communicate(SCREEN, timeout=180)[0].decode(errors="replace")
        assert "Breakpoint 1, kernel_main ()" in out, out
        assert_screen(out)
        # gdb detached on quit: the machine runs on in the other terminal.
        pane.wait_for(lambda: any(TITLE[:40] in line for line in pane.lines()),
                      "the boot screen in the pane")
        assert not pane.ended()
        pane.type("C-a", "x")
        pane.wait_for(pane.ended, "QEMU to end")
    finally:
        pane.close()
