"""QEMU in the terminal as a user meets it, in a tmux pane of 80 x 26: make run-demo-nox,
and make run-demo with a display that does not answer (a stale DISPLAY) and a stale size
in LINES and COLUMNS, show the demo in the terminal with the way out in the spare bottom
row; Ctrl-A r reboots the machine and Ctrl-A x ends QEMU, typed at a person's pace."""
import os
import re
import socket
import subprocess
import time

import pytest

from tools.machines.paths import BUILD, ROOT
from tools.machines.product import BANNER, BANNER_ROW, LABELS, QUESTION
from tools.machines.tidy import end_marked, end_process, make_dir, marked_env, new_mark, remove_dir


class Pane:
    """One tmux pane on a tmux server of its own in a folder of its own. The server runs
    as this process's child, not as a daemon, and everything in it carries a mark by
    which close() ends it."""

    def __init__(self, command, columns=80, rows=26):
        self.dir = make_dir("tmux-")
        self.socket = os.path.join(self.dir, "socket")
        self.mark = new_mark()
        self.server = None
        try:
            self.server = subprocess.Popen(
                ["tmux", "-D", "-f", "/dev/null", "-S", self.socket],
                env=marked_env(self.mark), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 30
            while not self.listening():
                if time.monotonic() > deadline:
                    raise AssertionError("no tmux server on %s" % self.socket)
                time.sleep(0.05)
            self.tmux("new-session", "-d", "-s", "t", "-x", str(columns), "-y", str(rows),
                      command, ";", "set-option", "-w", "remain-on-exit", "on")
        except BaseException:
            self.close()
            raise

    def listening(self):
        """The server answers on its socket; a client that found none would start another."""
        if self.server.poll() is not None:
            raise AssertionError("tmux ended with status %d" % self.server.returncode)
        with socket.socket(socket.AF_UNIX) as s:
            return s.connect_ex(self.socket) == 0

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket] + list(args), check=True,
                              capture_output=True, text=True).stdout

    def lines(self):
        return self.tmux("capture-pane", "-p", "-t", "t").split("\n")

    def ended(self):
        return self.tmux("display-message", "-p", "-t", "t", "#{pane_dead}").strip() == "1"

    def wait_for(self, predicate, what, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            value = predicate()
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; the pane shows:\n%s"
                                     % (what, "\n".join(self.lines())))
            time.sleep(0.2)

    def type(self, *keys):
        """Ctrl-A, a pause a person takes, then the key."""
        for key in keys:
            self.tmux("send-keys", "-t", "t", key)
            time.sleep(1)

    def close(self):
        """The server hangs up its panes; what outlives that ends by its mark."""
        if self.server:
            subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)
            end_marked(self.mark)
            end_process(self.server)
        remove_dir(self.dir)


# LINES and COLUMNS as a shell exports them, or as GNU readline sets them in a program
# without a terminal (80 x 24), say nothing of the pane's size.
@pytest.mark.parametrize("target, display, size", [
    ("run-demo-nox", None, ""),
    ("run-demo", ":98", " LINES=24 COLUMNS=80"),
])
def test_terminal_mode_shows_the_demo_reboots_and_lets_go(target, display, size):
    env = "env -u DISPLAY -u LINES -u COLUMNS" + (" DISPLAY=" + display if display else "") + size
    # The build is what make test has just done; only the target's own recipe runs.
    pane = Pane("cd %s && %s make -s -o all BUILD=%s %s; echo make status $?"
                % (ROOT, env, BUILD, target))
    try:
        banner_at = lambda offset: pane.lines()[BANNER_ROW].startswith(BANNER[offset:])
        pane.wait_for(lambda: banner_at(0), "the demo's banner in row 10")
        assert "Ctrl-A x quits" in pane.lines()[25], "the way out in the spare row"
        pane.type("2")
        pane.wait_for(lambda: banner_at(1), "the banner moved by the key 2")

        pane.type("C-a")
        assert "waiting for the next key" in pane.lines()[25], "Ctrl-A says that it waits"
        pane.type("r")
        pane.wait_for(lambda: banner_at(0), "the banner in place again after the reboot")
        assert not pane.ended()

        pane.type("C-a", "x")
        pane.wait_for(pane.ended, "QEMU and make to end")
        screen = "\n".join(pane.lines())
        assert "QEMU ended (status 0)" in screen and "make status 0" in screen, screen
        if display:
            said = pane.tmux("capture-pane", "-p", "-t", "t", "-S", "-100").split("\n")
            assert "DISPLAY=%s does not answer: QEMU runs in this terminal" % display in said[0]
            assert all(len(line) < 80 for line in said), "lines broken between words"
    finally:
        pane.close()


def test_run_bochs_with_a_display_that_does_not_answer_runs_in_the_terminal():
    """make run-bochs says why, and Bochs runs here under its debugger with the machine on a
    terminal of its own, its log in a file: the reason stays on a terminal of 26 rows. GNU
    screen on the terminal Bochs names shows the introduction and a board in their places.
    Ctrl+C stops Bochs at the debugger's prompt, quit ends Bochs and make."""
    pane = Pane("cd %s && exec env DISPLAY=:98 make -s -o iso BUILD=%s run-bochs" % (ROOT, BUILD))
    view = None
    try:
        history = lambda: pane.tmux("capture-pane", "-p", "-t", "t", "-S", "-1000")
        pane.wait_for(lambda: "Next at t=0" in history(), "Bochs's debugger")
        said = history()
        shown = "\n".join(pane.lines())
        assert "DISPLAY=:98 does not answer: Bochs runs in this terminal" in shown, said
        assert "Bochs's log: %s/bochs.log" % BUILD in shown, said
        assert "PLUGIN" not in said and "PLUGIN" in open(os.path.join(BUILD, "bochs.log")).read()
        name = re.search(r'Bochs connected to screen "(/dev/pts/\d+)"', said).group(1)

        view = Pane("env SCREENRC=/dev/null SYSSCREENRC=/dev/null screen %s" % name)
        view.wait_for(lambda: any(QUESTION in line for line in view.lines()), "the introduction")
        view.type("s")
        # The status's words and the stones in their columns, not shifted by characters lost.
        view.wait_for(lambda: board_in_place(view.lines()), "the board in its place")

        # A Ctrl+C while the debugger is still starting the machine is lost: press it again.
        pane.wait_for(lambda: "<bochs:" in history() or pane.type("C-c"), "the debugger's prompt")
        assert not pane.ended()
        pane.type("quit", "Enter")
        pane.wait_for(pane.ended, "Bochs and make to end")
    finally:
        if view:
            view.close()
        pane.close()


def board_in_place(lines):
    # The status's first two labels, Level: and Score:.
    if len(lines) < 25 or any(lines[y][x:x + len(text)] != text for x, y, text in LABELS[:2]):
        return False
    return all(" " not in lines[1 + 3 * r][17 + 6 * c:21 + 6 * c] for r in range(8)
               for c in range(8))
