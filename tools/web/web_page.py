"""The page of build/web in headless Chromium, driven like a user would: keys pressed as
physical keys, the reboot button clicked, screenshots of the canvas. The text memory of
the emulator in the page tells the tests where to look. Chromium is Debian's, driven
through its DevTools protocol (tools/web/cdp.py); the page is served on 127.0.0.1.
The pages of one process share one browser, each in a private browser context of its own
(a tab in a window of its own), which starts as empty as a fresh profile."""
import atexit
import base64
import contextlib
import json
import os
import time

from tools.machines import key_names
from tools.machines.machine import Screen_Machine, text_cells
from tools.machines.pictures import read_png
from tools.machines.paths import BUILD
from tools.machines.tidy import make_dir, remove_dir
from tools.web import cdp, serve

WEB = os.path.join(BUILD, "web")

READ_CELLS = """
const vga = window.emulator.v86.cpu.devices.vga;
const start = vga.start_address << 1;
return Array.from(vga.vga_memory.slice(start, start + 4000));
"""

# Where an element is in the page, in CSS pixels, once it is there and drawn:
# [left, top, width, height] in the viewport, and the scroll offsets of the page.
FIND = """
const element = document.querySelector(%s);
if (!element) return null;
element.scrollIntoView({ block: "nearest", inline: "nearest" });
const box = element.getBoundingClientRect();
return box.width && box.height ? [box.left, box.top, box.width, box.height, scrollX, scrollY]
                               : null;
"""

# The protocol's modifier bits: Alt 1, Ctrl 2, Shift 8.
MODIFIERS = {"AltLeft": 1, "AltRight": 1, "ControlLeft": 2, "ControlRight": 2,
             "ShiftLeft": 8, "ShiftRight": 8}


def key_event(code, modifiers):
    """The fields of a key event for a KeyboardEvent code, with modifiers held."""
    key, virtual = key_names.page_key(code)
    if code.startswith("Key") and modifiers & 8:
        key = key.upper()
    location = (1 if code.endswith("Left") else 2) if code in MODIFIERS else 0
    return dict(code=code, key=key, windowsVirtualKeyCode=virtual, location=location,
                modifiers=modifiers)


class Browser(cdp.Browser):
    """A browser with a folder of its own, ended with the machines of the process."""

    def __init__(self):
        self.dir = make_dir("browser-")
        try:
            super().__init__(self.dir)
        except BaseException:
            remove_dir(self.dir)
            raise
        Screen_Machine.open_machines.add(self)

    def close(self):
        try:
            super().close()
        finally:
            remove_dir(self.dir)
            Screen_Machine.open_machines.discard(self)


shared = None


def shared_browser():
    """The browser of this process's pages, started with the first of them: a start costs
    more than a page does."""
    global shared
    if shared is None or shared.closing or shared.exited():
        if shared:
            shared.close()
        shared = Browser()
    return shared


@atexit.register
def close_shared():
    if shared:
        shared.close()


class Page(Screen_Machine):
    name = "the browser"

    def __init__(self, image="kernel.elf", width=1280, height=900, phone=False, slowdown=1,
                 folder=WEB, path="", installable=False):
        """The page at path (a sub-folder, ending in /) of a host that serves folder,
        width x height CSS pixels, one device pixel each; phone:
        as a phone shows it, with a touch screen and three device pixels to a CSS pixel;
        slowdown: the processor that many times slower, as on a slower device;
        installable: in a browser of its own, whose profile offers to install the page (a
        private context does not). Fails when the browser cannot start: a test that
        needs it must not pass without it."""
        self.phone, self.slowdown, self.folder, self.path = phone, slowdown, folder, path
        self.dir = make_dir("page-")
        self.server = self.browser = self.own = self.context = self.session = None
        self.log = []
        self.modifiers = 0
        try:
            self.open(image, width, height, installable)
        except BaseException:
            self.close()
            raise

    def exited(self):
        """Asked of the browser, which leaves its process unreaped for close()."""
        return self.browser.exited()

    def open(self, image, width, height, installable):
        self.server = serve.start(self.folder)
        if installable:
            self.browser = self.own = Browser()
        else:
            self.browser = shared_browser()
            self.context = self.browser.call("Target.createBrowserContext")["browserContextId"]
        self.version = self.browser.version
        self.target = self.new_tab()
        self.session = self.browser.call("Target.attachToTarget", targetId=self.target,
                                         flatten=True)["sessionId"]
        self.loads = set()
        self.on("Page.lifecycleEvent",
                lambda e: e["name"] == "load" and self.loads.add(e["loaderId"]))
        self.on("Network.requestWillBeSent", lambda e: self.log.append(e["request"]["url"]))
        # Every answer the page had: (url, HTTP status).
        self.answers = []
        self.on("Network.responseReceived", lambda e: self.answers.append(
            (e["response"]["url"], e["response"]["status"])))
        self.on("Runtime.exceptionThrown",
                lambda e: self.log.append("error: " + message(e["exceptionDetails"])))
        for domain in ("Page", "Runtime", "Network"):
            self.call(domain + ".enable")
        self.call("Page.setLifecycleEventsEnabled", enabled=True)
        self.viewport = (width, height)
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=3 if self.phone else 1, mobile=self.phone,
                  screenOrientation=dict(
                      type="portraitPrimary" if height >= width else "landscapePrimary",
                      angle=0 if height >= width else 90))
        if self.phone:
            self.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        if self.slowdown != 1:
            self.call("Emulation.setCPUThrottlingRate", rate=self.slowdown)
        # The page has the focus, as a page that a user types into does.
        self.call("Emulation.setFocusEmulationEnabled", enabled=True)
        self.url = "http://127.0.0.1:%d/%s?image=%s" % (self.server.server_address[1],
                                                        self.path, image)
        self.load()

    def load(self):
        """Opens the page's address, as a person does who enters it again; returns once the
        emulator in the page runs."""
        self.started = time.monotonic()
        navigation = self.call("Page.navigate", url=self.url)
        if navigation.get("errorText"):
            raise AssertionError("%s did not load: %s" % (self.url, navigation["errorText"]))
        self.wait_for(lambda: navigation["loaderId"] in self.loads, timeout=cdp.TIMEOUT,
                      what="the page's load")
        self.wait_for(self.running, timeout=cdp.TIMEOUT, what="the emulator in the page")

    def stop_serving(self):
        """The page's host goes away, as the network does for a phone in a tunnel."""
        self.server.shutdown()
        self.server.server_close()
        self.server = None

    def call(self, method, timeout=cdp.TIMEOUT, **params):
        return self.browser.call(method, session=self.session, timeout=timeout, **params)

    def on(self, event, handler):
        self.browser.on(event, handler, session=self.session)

    def new_tab(self):
        """A blank tab in the page's browser context, beside the page's: its target id."""
        where = dict(browserContextId=self.context) if self.context else {}
        return self.browser.call("Target.createTarget", url="about:blank", **where)["targetId"]

    @contextlib.contextmanager
    def hidden(self):
        """Another tab in front of the page's, which hides the page as a locked phone's
        screen does; then the page in front and with the focus again."""
        self.call("Emulation.setFocusEmulationEnabled", enabled=False)
        other = self.new_tab()
        try:
            self.browser.call("Target.activateTarget", targetId=other)
            self.wait_for(lambda: self.evaluate("return document.hidden;"), timeout=30,
                          what="the page hidden")
            yield
        finally:
            self.browser.call("Target.activateTarget", targetId=self.target)
            self.browser.call("Target.closeTarget", targetId=other)
            self.call("Emulation.setFocusEmulationEnabled", enabled=True)

    def evaluate(self, body):
        """Runs a function body in the page and returns its value, once a promise it
        returns is settled; an exception in the page fails."""
        # A body may itself wait in the page up to the time-out of a load.
        reply = self.call("Runtime.evaluate", timeout=2 * cdp.TIMEOUT,
                          expression="(function () {\n%s\n})()" % body,
                          returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in reply:
            raise AssertionError("in the page: %s" % message(reply["exceptionDetails"]))
        return reply["result"].get("value")

    def running(self):
        return self.evaluate("return !!window.text_screen;")

    def wait_for_page_text(self, needle, timeout=30):
        """Waits for a text in the page around the machine's screen."""
        return self.wait_for(lambda: needle in self.evaluate("return document.body.innerText;"),
                             timeout=timeout, what=repr(needle))

    def cells(self):
        return text_cells(self.evaluate(READ_CELLS))

    def memory(self, address, size):
        return bytes(self.evaluate("return Array.from(window.emulator.read_memory(%d, %d));"
                                   % (address, size)))

    def key(self, code, down):
        if down:
            self.modifiers |= MODIFIERS.get(code, 0)
        event = key_event(code, self.modifiers)
        if not down:
            self.modifiers &= ~MODIFIERS.get(code, 0)
            self.call("Input.dispatchKeyEvent", type="keyUp", **event)
        elif len(event["key"]) == 1 and not self.modifiers & 3:
            # A key that types a character, as the keyboard's keypress would.
            self.call("Input.dispatchKeyEvent", type="keyDown", text=event["key"], **event)
        else:
            self.call("Input.dispatchKeyEvent", type="rawKeyDown", **event)

    def send_keys(self, *keys, hold_ms=50):
        """Like Machine.send_keys, as key events of the page's keyboard."""
        for k in keys:
            codes = [key_names.event_code(n) for n in key_names.chord(k)]
            for code in codes:
                self.key(code, True)
            time.sleep(hold_ms / 1000)
            for code in reversed(codes):
                self.key(code, False)

    def box(self, selector):
        return self.wait_for(lambda: self.evaluate(FIND % json.dumps(selector)),
                             timeout=cdp.TIMEOUT, what=selector)

    def click(self, selector):
        """A click of the left mouse button in the middle of the element."""
        left, top, width, height, _, _ = self.box(selector)
        point = dict(x=left + width / 2, y=top + height / 2)
        self.call("Input.dispatchMouseEvent", type="mouseMoved", **point)
        self.call("Input.dispatchMouseEvent", type="mousePressed", button="left", buttons=1,
                  clickCount=1, **point)
        self.call("Input.dispatchMouseEvent", type="mouseReleased", button="left", buttons=0,
                  clickCount=1, **point)

    def touch(self, points):
        """A finger put down on the first point (x, y in CSS pixels of the viewport),
        moved through the others and lifted."""
        def event(kind, x, y):
            touching = [] if kind == "touchEnd" else [dict(x=x, y=y, id=1, radiusX=5,
                                                           radiusY=5, force=1)]
            self.call("Input.dispatchTouchEvent", type=kind, touchPoints=touching)
        event("touchStart", *points[0])
        for x, y in points[1:]:
            time.sleep(0.02)
            event("touchMove", x, y)
        time.sleep(0.05)
        event("touchEnd", *points[-1])

    def tap(self, selector, hold=0.08):
        """A finger on the middle of an element, held for hold seconds."""
        left, top, width, height, _, _ = self.box(selector)
        x, y = left + width / 2, top + height / 2
        self.call("Input.dispatchTouchEvent", type="touchStart",
                  touchPoints=[dict(x=x, y=y, id=1, radiusX=5, radiusY=5, force=1)])
        time.sleep(hold)
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def page_png(self, selector):
        """A PNG of one element of the page as Chromium draws it."""
        left, top, width, height, x, y = self.box(selector)
        x0, y0 = round(x + left), round(y + top)
        clip = dict(x=x0, y=y0, width=round(x + left + width) - x0,
                    height=round(y + top + height) - y0, scale=1)
        # Drawing beyond the viewport resizes the page for the moment, so only when needed.
        beyond = left < 0 or top < 0 or left + width > self.viewport[0] \
            or top + height > self.viewport[1]
        return base64.b64decode(self.call("Page.captureScreenshot", format="png", clip=clip,
                                          captureBeyondViewport=beyond)["data"])

    def screendump(self, path=None):
        """The canvas as the page shows it: (width, height, rgb bytes)."""
        png = self.page_png("#screen")
        if path:
            with open(path, "wb") as f:
                f.write(png)
        return read_png(png)

    def requests(self):
        """The URLs the page requested, in order, and "error: ..." for each uncaught
        exception in it."""
        return list(self.log)

    def close(self):
        try:
            if self.own:
                self.own.close()
            elif self.session:
                self.browser.off(self.session)
            if self.context:
                # Its tabs, workers and storage go with it.
                try:
                    self.browser.call("Target.disposeBrowserContext", timeout=30,
                                      browserContextId=self.context)
                except AssertionError:
                    # A browser that cannot end a context is in no state for the next page.
                    self.browser.close()
        finally:
            if self.server:
                self.server.shutdown()
                self.server.server_close()
            self.browser = self.own = self.server = None
            remove_dir(self.dir)


def message(details):
    """The message of an exception the protocol reports."""
    exception = details.get("exception", {})
    return exception.get("description", details["text"]).split("\n")[0]
