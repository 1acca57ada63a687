"""make debug as a user meets it without X: gdb stops at kernel_main with symbols, reads
the screen, and QEMU ends when gdb does, even when gdb's input is not a terminal."""
import os
import subprocess
import tempfile
import time

from machine import BUILD, ROOT


def session_processes(sid):
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            if os.getsid(int(pid)) != sid:
                continue
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                found.append(f.read().replace(b"\0", b" ").decode(errors="replace"))
        except OSError:
            pass
    return found


def test_gdb_stops_at_kernel_main_and_takes_qemu_with_it():
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    # deps and all are what make test has just done; only the debug recipe runs here.
    # Output into a file: a QEMU left behind would hold a pipe open for ever.
    with tempfile.TemporaryFile() as log:
        make = subprocess.Popen(
            ["make", "-s", "-o", "deps", "-o", "all", "BUILD=" + BUILD, "debug"], cwd=ROOT,
            env=env, stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT,
            start_new_session=True)
        try:
            make.communicate(b"bt\nx/2hx 0xb8000\n", timeout=180)
        finally:
            if make.poll() is None:
                os.killpg(make.pid, 9)
        log.seek(0)
        out = log.read().decode(errors="replace")
    assert "Breakpoint 1, kernel_main ()" in out, out
    assert "in kernel_entry (flag=1)" in out, out
    assert "0xb8000:" in out, out

    deadline = time.monotonic() + 30
    while True:
        left = [c for c in session_processes(make.pid) if "qemu" in c]
        if not left or time.monotonic() > deadline:
            break
        time.sleep(0.2)
    if left:
        os.killpg(make.pid, 9)
    assert not left, "QEMU still running after gdb quit: %s" % left
