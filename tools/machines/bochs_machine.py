"""Bochs as a third emulator for the tests, booting the GRUB medium with the bochsrc
beside this file.

Bochs runs under its debugger (command()) and draws its terminal display on a
pseudo-terminal of its own, which this class drains unread. The text screen is read by
stopping the machine (SIGINT breaks into the debugger), writing text memory to a file
with writemem, and continuing."""
import os
import re
import signal
import subprocess
import threading
import time

from tools.machines.machine import TEXT_BYTES, TEXT_MEMORY, Screen_Machine, text_cells
from tools.machines.tidy import make_dir

HERE = os.path.dirname(os.path.abspath(__file__))


def command():
    """Bochs under its debugger, which continues at once. Bochs 3.0 starts the debugger
    only with -debugger; 2.7 always starts it and stops at that option."""
    usage = subprocess.run(["bochs", "--help"], stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout
    debugger = ["-debugger"] if re.search(rb"^\s*-debugger\s", usage, re.M) else []
    return (["bochs", "-q"] + debugger + ["-f", os.path.join(HERE, "bochsrc"),
            "-rc", os.path.join(HERE, "bochs-start")])


class Bochs_Machine(Screen_Machine):
    name = "Bochs"
    group = True  # SIGINT to the group breaks into the debugger
    screen = None

    def __init__(self, cdrom, timeout=60):
        self.dir = make_dir("bochs-")
        self.output = bytearray()
        env = dict(os.environ, BOCHS_DISPLAY="term", ISO=cdrom, TERM="xterm")
        try:
            self.start(command(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, env=env, cwd=self.dir)
            threading.Thread(target=self._collect, daemon=True).start()
            self._attach(timeout)
        except AssertionError as e:
            self.close()
            raise AssertionError("%s: %s" % (e, self.output[-2000:].decode(errors="replace")))
        except BaseException:
            self.close()
            raise

    def _attach(self, timeout):
        found = self.wait_for(lambda: re.search(rb'connected to screen "([^"]+)"', self.output),
                              timeout=timeout, what="Bochs's display")
        self.screen = os.open(found.group(1), os.O_RDWR | os.O_NOCTTY)
        threading.Thread(target=self._drain, daemon=True).start()
        # Until the debugger reports the machine's first instruction, SIGINT would end
        # Bochs instead of breaking into it.
        self.wait_for(lambda: b"Next at t=0" in self.output, timeout=timeout,
                      what="the debugger")

    def _collect(self):
        while True:
            chunk = self.proc.stdout.read1(4096)
            if not chunk:
                return
            self.output.extend(chunk)

    def _drain(self):
        try:
            while os.read(self.screen, 65536):
                pass
        except OSError:
            pass

    def _prompted(self, prompts, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.proc.poll() is None:
            if self.output.count(b"<bochs:") > prompts:
                return True
            time.sleep(0.01)
        return False

    def _break_in(self, timeout=60):
        """Stops the machine at the debugger's prompt. A SIGINT that comes while the
        debugger is still starting the machine is lost, so it is sent again."""
        prompts = self.output.count(b"<bochs:")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGINT)
            if self._prompted(prompts, 5):
                return
        raise AssertionError("Bochs did not stop in its debugger")

    def _command(self, line, timeout=60):
        prompts = self.output.count(b"<bochs:")
        self.proc.stdin.write(line.encode() + b"\n")
        self.proc.stdin.flush()
        if not self._prompted(prompts, timeout):
            raise AssertionError("no prompt after %r" % line)

    def cells(self):
        path = os.path.join(self.dir, "screen")
        self._break_in()
        self._command('writemem "%s" %#x %d' % (path, TEXT_MEMORY, TEXT_BYTES))
        self.proc.stdin.write(b"continue\n")
        self.proc.stdin.flush()
        with open(path, "rb") as f:
            return text_cells(f.read())

    def close(self):
        if self.screen is not None:
            os.close(self.screen)
            self.screen = None
        super().close()
