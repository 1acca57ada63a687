"""The page of build/web in headless Chromium, driven like a user would: keys pressed as
physical keys, the reboot button clicked, screenshots of the canvas. The text memory of
the emulator in the page tells the tests where to look. Chromium is Debian's, driven by
playwright-core through tools/web/browser.mjs; the page is served on 127.0.0.1."""
import base64
import json
import os
import subprocess
import tempfile
import sys
import time

import key_names
from machine import BUILD, ROOT, Screen_Machine, read_png

sys.path.insert(0, os.path.join(ROOT, "tools", "web"))
import serve  # noqa: E402

WEB = os.path.join(BUILD, "web")
NODE_MODULES = os.path.join(BUILD, "npm", "node_modules")
BRIDGE = os.path.join(ROOT, "tools", "web", "browser.mjs")

READ_CELLS = """
const vga = window.emulator.v86.cpu.devices.vga;
const start = vga.start_address << 1;
return Array.from(vga.vga_memory.slice(start, start + 4000));
"""


class Page(Screen_Machine):
    name = "the browser"

    def __init__(self, image="kernel.elf", width=1280, height=900):
        """Fails when the browser cannot start: a test that needs it must not pass
        without it."""
        self.dir = tempfile.mkdtemp(prefix="page-")
        self.server = serve.start(WEB)
        self.proc = subprocess.Popen(["node", BRIDGE, NODE_MODULES], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        hello = self.answer()
        if "ready" not in hello:
            self.close()
            raise AssertionError(hello.get("error", "no browser"))
        self.version = hello["ready"]
        self.url = "http://127.0.0.1:%d/?image=%s" % (self.server.server_address[1], image)
        self.started = time.monotonic()
        self.call("open", url=self.url, width=width, height=height)
        self.wait_for(self.running, timeout=120, what="the emulator in the page")

    def answer(self):
        line = self.proc.stdout.readline()
        if not line:
            return {"error": "the browser driver ended: %s" % self.proc.stderr.read()}
        return json.loads(line)

    def call(self, op, **args):
        self.proc.stdin.write(json.dumps(dict(op=op, **args)) + "\n")
        self.proc.stdin.flush()
        reply = self.answer()
        if "error" in reply:
            raise AssertionError("%s: %s" % (op, reply["error"]))
        return reply

    def evaluate(self, body):
        """Runs a function body in the page and returns its value."""
        return self.call("evaluate", body=body).get("value")

    def running(self):
        return self.evaluate("return !!window.text_screen;")

    def cells(self):
        raw = self.evaluate(READ_CELLS)
        return [(raw[i], raw[i + 1]) for i in range(0, 4000, 2)]

    def memory(self, address, size):
        return bytes(self.evaluate("return Array.from(window.emulator.read_memory(%d, %d));"
                                   % (address, size)))

    def send_keys(self, *keys, hold_ms=50):
        """Like Machine.send_keys, as key events of the page's keyboard."""
        for k in keys:
            codes = [key_names.event_code(n) for n in key_names.chord(k)]
            self.call("keys", codes=codes, down=True)
            time.sleep(hold_ms / 1000)
            self.call("keys", codes=list(reversed(codes)), down=False)

    def click(self, selector):
        self.call("click", selector=selector)

    def page_png(self, selector):
        """A PNG of one element of the page as Chromium draws it."""
        return base64.b64decode(self.call("screenshot", selector=selector)["png"])

    def screendump(self, path=None):
        """The canvas as the page shows it: (width, height, rgb bytes)."""
        png = self.page_png("#screen")
        if path:
            with open(path, "wb") as f:
                f.write(png)
        return read_png(png)

    def requests(self):
        return self.call("requests")["requests"]

    def close(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.server.shutdown()
        self.server.server_close()
