"""A client of QEMU's machine protocol (QMP) on a unix socket: one JSON command per line,
answered by a "return" or an "error"; events in between are skipped."""
import json
import socket
import time


class Qmp:
    def __init__(self, path, timeout=30, alive=lambda: True):
        """Connects once QEMU has made the socket; alive() false means QEMU has ended."""
        deadline = time.monotonic() + timeout
        while True:
            if not alive():
                raise RuntimeError("QEMU ended before its QMP socket was up")
            try:
                self.sock = socket.socket(socket.AF_UNIX)
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                if time.monotonic() > deadline:
                    raise RuntimeError("no QMP socket from QEMU")
                time.sleep(0.02)
        self.reader = self.sock.makefile("r")
        json.loads(self.reader.readline())  # greeting
        self.command("qmp_capabilities")

    def command(self, name, **args):
        msg = {"execute": name}
        if args:
            msg["arguments"] = args
        self.sock.sendall((json.dumps(msg) + "\n").encode())
        while True:
            line = self.reader.readline()
            if not line:
                raise RuntimeError("QMP %s: QEMU closed the socket" % name)
            reply = json.loads(line)
            if "return" in reply:
                return reply["return"]
            if "error" in reply:
                raise RuntimeError("QMP %s: %s" % (name, reply["error"]))

    def close(self):
        self.sock.close()
