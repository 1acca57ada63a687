"""Boots an image in QEMU as the make targets do: in a window where one can open, in
this terminal otherwise (or with --nox), with a line on how to get out.

    python3 -m tools.run.run_qemu [--nox] [--gdb PORT] QEMU-ARGUMENTS...
    python3 -m tools.run.run_qemu --display
        prints the display arguments for a QEMU that gdb starts

--gdb PORT starts the machine halted with QEMU's gdb stub on 127.0.0.1:PORT.
"""
import os
import socket
import subprocess
import sys
import textwrap
import threading
import time

from tools.machines.paths import ROOT
from tools.machines.tidy import end_process, keep_tidy
from tools.run import qemu_terminal

QEMU = ["qemu-system-i386", "-m", "32"]
WINDOW_HINT = "In QEMU's window Ctrl+Alt+Del reboots, Ctrl+Alt+Q (or closing it) quits."
# What QEMU says when its window cannot open after all (say, the X server refuses).
NO_WINDOW = ("gtk initialization failed", "cannot open display", "Could not open display")


def x_server_answers(display):
    host, _, rest = display.rpartition(":")
    number = rest.split(".")[0]
    if not number.isdigit():
        return False
    try:
        if host in ("", "unix") or host.startswith("/"):
            s = socket.socket(socket.AF_UNIX)
            s.settimeout(2)
            path = "/tmp/.X11-unix/X" + number
            try:
                s.connect(path)
            except OSError:
                s.connect("\0" + path)  # Linux's abstract name of the same socket
        else:
            s = socket.create_connection((host, 6000 + int(number)), timeout=2)
        s.close()
        return True
    except OSError:
        return False


def no_x_display_reason():
    """None where DISPLAY names an X server that answers, otherwise why not."""
    display = os.environ.get("DISPLAY")
    if not display:
        return "no graphical display (DISPLAY is not set)"
    if not x_server_answers(display):
        return "DISPLAY=%s does not answer" % display
    return None


def say(line):
    """A message in lines that fit an 80-column terminal, broken between words."""
    print(textwrap.fill(line, 79, break_on_hyphens=False), flush=True)


def no_window_reason():
    """None where QEMU can open a window, otherwise why not."""
    wayland = os.environ.get("WAYLAND_DISPLAY")
    runtime = os.environ.get("XDG_RUNTIME_DIR", "")
    if not (wayland and os.path.exists(os.path.join(runtime, wayland))):
        reason = no_x_display_reason()
        if reason:
            return reason
    if subprocess.call([os.path.join(ROOT, "tools", "make", "install-deps.sh"), "window"]) != 0:
        return "QEMU has no window here"
    return None


def window(args):
    """Runs QEMU in a window; None when the window did not open after all."""
    print(WINDOW_HINT, flush=True)
    qemu = subprocess.Popen(QEMU + ["-display", "gtk"] + args, stderr=subprocess.PIPE)
    said = []

    def relay():
        for line in qemu.stderr:
            said.append(line.decode(errors="replace"))
            sys.stderr.write(said[-1])
    reader = threading.Thread(target=relay, daemon=True)
    reader.start()
    started = time.monotonic()
    try:
        status = qemu.wait()
        reader.join(1)
    finally:
        end_process(qemu)
    if status and time.monotonic() - started < 30 and any(
            m in line for line in said for m in NO_WINDOW):
        return None
    return status


def main(argv):
    if argv == ["--display"]:
        print("-display none" if no_window_reason() else "-display gtk")
        return 0
    keep_tidy()
    nox = "--nox" in argv
    argv = [a for a in argv if a != "--nox"]
    status_line = ""
    if argv[:1] == ["--gdb"]:
        port, argv = argv[1], argv[2:]
        argv = ["-S", "-gdb", "tcp:127.0.0.1:%s" % port] + argv
        status_line = "halted for gdb on port %s (make gdb attaches); Ctrl-A x quits, h help" % port
        print("QEMU waits for gdb on 127.0.0.1:%s: run make gdb in another terminal" % port)
    if not nox:
        reason = no_window_reason()
        if reason is None:
            status = window(argv)
            if status is not None:
                return status
            reason = "the window did not open"
        say("%s: QEMU runs in this terminal (make run-nox goes there directly)." % reason)
    # The terminal's supervisor draws the screen and reaches the monitor over QMP.
    terminal = ["-serial", "none", "-parallel", "none", "-monitor", "none"]
    return qemu_terminal.run(QEMU + terminal + argv, status_line)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
