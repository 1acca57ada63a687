"""A client of QEMU's machine protocol (QMP) on a unix socket: one JSON command per line,
answered by a "return" or an "error"; events in between are skipped, and so are the answers
to commands whose wait was cut short (a signal turned into KeyboardInterrupt), by their id."""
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
        self.sent = 0
        json.loads(self.reader.readline())  # greeting
        self.command("qmp_capabilities")

    def command(self, name, **args):
        self.sent += 1
        msg = {"execute": name, "id": self.sent}
        if args:
            msg["arguments"] = args
        self.sock.sendall((json.dumps(msg) + "\n").encode())
        while True:
            line = self.reader.readline()
            if not line:
                raise RuntimeError("QMP %s: QEMU closed the socket" % name)
            reply = json.loads(line)
            if reply.get("id", self.sent) != self.sent:
                continue
            if "return" in reply:
                return reply["return"]
            if "error" in reply:
                raise RuntimeError("QMP %s: %s" % (name, reply["error"]))

    def close(self):
        self.sock.close()
