"""v86 under Node as a second emulator: the same screen checks as under QEMU, on text
memory read from v86's adapter, with keys sent as set-1 scancodes through its API
(v86_node.mjs beside this file). It boots with the BIOS images of Debian's SeaBIOS."""
import base64
import json
import os
import subprocess
import time

from tools.machines import key_names
from tools.machines.machine import Screen_Machine, text_cells
from tools.machines.paths import BUILD

NODE_MODULES = os.path.join(BUILD, "npm", "node_modules")
HARNESS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "v86_node.mjs")
# v86 compiles the guest's code into WebAssembly modules as it runs; V8's baseline compiler
# alone runs them fast enough for a test; optimising each module as well took more than
# half the CPU of a boot from the ISO (7.6 s against 3.0 s).
NODE = ["node", "--liftoff-only"]


class V86_Machine(Screen_Machine):
    name = "v86"

    def __init__(self, kernel=None, cdrom=None):
        kind, path = ("--cdrom", cdrom) if cdrom else ("--multiboot", kernel)
        try:
            self.start(NODE + [HARNESS, NODE_MODULES, kind, path], stdin=subprocess.PIPE,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            hello = self.proc.stdout.readline()
            if not hello:
                raise RuntimeError("v86 did not start: %s" % self.proc.stderr.read())
            assert json.loads(hello) == {"ready": True}
        except BaseException:
            self.close()
            raise

    def call(self, op, **args):
        self.proc.stdin.write(json.dumps(dict(op=op, **args)) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise AssertionError("v86 ended: %s" % self.proc.stderr.read())
        return json.loads(line)

    def cells(self):
        return text_cells(base64.b64decode(self.call("cells")["cells"]))

    def memory(self, address, size):
        return base64.b64decode(self.call("memory", address=address, size=size)["bytes"])

    def send_keys(self, *keys, hold_ms=50):
        """Like Machine.send_keys: each argument one key or a chord of QEMU key names."""
        for k in keys:
            names = key_names.chord(k)
            for n in names:
                self.call("keys", codes=key_names.scancodes(n, True))
            time.sleep(hold_ms / 1000)
            for n in reversed(names):
                self.call("keys", codes=key_names.scancodes(n, False))
