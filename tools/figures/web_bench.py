"""Figures of the page (build/web) beside QEMU; printed, never judged.

- page load to the introduction in headless Chromium: from the start of the navigation
  to the first canvas frame that shows the introduction's question;
- key to screen: in the page, from the key event to the canvas frame that shows the
  cursor frame moved; in QEMU, from the QMP key to the moved frame in text memory;
- the bytes the host sent for a first visit (until the page is kept for offline use) and
  for a second one, and the load to the introduction on an emulated mid-range phone (its
  processor four times slower);
- the size of build/web, file by file, and compressed as hosts serve it (gzip)."""
import gzip
import os
import statistics
import time

from tools.machines.machine import TEXT_MEMORY, Machine
from tools.machines.paths import image
from tools.machines.product import QUESTION, TIME_LEFT
from tools.web.web_page import WEB, Page

MOVES = 20

# Page side: true once the frame just drawn has the text, or the cursor frame's top edge
# over the stone in column `column` of the top row and none over its neighbour.
IN_PAGE = """
const vga = window.emulator.v86.cpu.devices.vga;
window.cell = (x, y) => {
    const i = (vga.start_address << 1) + 2 * (80 * y + x);
    return [vga.vga_memory[i], vga.vga_memory[i + 1]];
};
window.shows = (text) => {
    let screen = "";
    for (let i = 0; i < 2000; i++)
        screen += String.fromCharCode(window.cell(i % 80, Math.floor(i / 80))[0]);
    return screen.includes(text);
};
window.frame_over = (column) => {
    const [code, colour] = window.cell(17 + 6 * column, 0);
    const [other, other_colour] = window.cell(17 + 6 * (1 - column), 0);
    return code === 220 && colour === 6 && !(other === 220 && other_colour === 6);
};
"""

WATCH_TEXT = """
return new Promise((done) => {
    if (window.shows(%r)) return done(performance.now());
    window.text_screen.onframe = () => { if (window.shows(%r)) done(performance.now()); };
    setTimeout(() => done(null), 120000);
});
"""

# Arms a key listener and a frame hook; the page keeps the answer in window.key_result.
WATCH_KEY = """
window.key_result = null;
window.key_at = undefined;
const goal = %d;
addEventListener("keydown", (event) => { window.key_at = event.timeStamp; },
                 { once: true, capture: true });
// The time of the drawing itself: an animation frame's own time stamp is that of its start,
// which can lie before a key event handled within the same frame.
window.text_screen.onframe = () => {
    if (window.key_at !== undefined && window.frame_over(goal) && window.key_result === null)
        window.key_result = performance.now() - window.key_at;
};
"""


def introduction(p):
    """ms from the start of the navigation to the introduction on the canvas."""
    p.evaluate(IN_PAGE)
    loaded = p.evaluate(WATCH_TEXT % (QUESTION, QUESTION))
    assert loaded is not None, "no introduction in the page within 120 s"
    return loaded


def visit_figures():
    with Page("kernel.elf", width=390, height=844, phone=True, slowdown=4) as p:
        print("page on a phone, processor 4x slower: navigation to the introduction %.0f ms"
              % introduction(p))
        p.wait_for_page_text("Kept for playing offline.", timeout=120)
        # A second visit comes later, once the worker has settled in.
        time.sleep(5)
        first = p.server.sent
        p.load()
        second = introduction(p)
        # The page then asks the host whether a new build is there, later on a slow device.
        deadline = time.monotonic() + 30
        while p.server.sent == first and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(1)
        print("page: bytes sent by the host, first visit %d, second visit %d "
              "(introduction after %.0f ms)" % (first, p.server.sent - first, second))


def page_figures():
    with Page("kernel.elf") as p:
        print("page: navigation to the introduction on the canvas %.0f ms" % introduction(p))
        p.send_keys("s")
        p.wait_for_text(TIME_LEFT, timeout=60)
        p.wait_for(lambda: p.evaluate("return window.frame_over(0);"), timeout=30,
                   what="the cursor over the first stone")
        times = []
        for i in range(MOVES):
            goal, key = (1, "right") if i % 2 == 0 else (0, "left")
            p.evaluate(WATCH_KEY % goal)
            p.send_keys(key)
            times.append(p.wait_for(lambda: p.evaluate("return window.key_result;"), timeout=30,
                                    interval=0.01, what="the moved cursor"))
        report("page: key event to the canvas frame with the cursor moved", times)


def qemu_figures():
    with Machine(kernel=image("kernel.elf")) as m:
        m.wait_for_text(QUESTION, timeout=120)
        m.send_keys("s")
        m.wait_for_text(TIME_LEFT, timeout=60)

        def frame_over(column):
            row = m.memory(TEXT_MEMORY, 160)
            other = 17 + 6 * (1 - column)
            return tuple(row[2 * (17 + 6 * column):2 * (17 + 6 * column) + 2]) == (220, 6) \
                and tuple(row[2 * other:2 * other + 2]) != (220, 6)

        m.wait_for(lambda: frame_over(0), timeout=30, what="the cursor over the first stone")
        times = []
        for i in range(MOVES):
            goal, key = (1, "right") if i % 2 == 0 else (0, "left")
            start = time.monotonic()
            m.key_event(key, True)
            m.wait_for(lambda: frame_over(goal), timeout=30, interval=0, what="the moved cursor")
            times.append(1000 * (time.monotonic() - start))
            m.key_event(key, False)
            time.sleep(0.1)
        report("QEMU: QMP key to the cursor moved in text memory", times)


def report(what, times):
    print("%s: median %.1f ms, min %.1f, max %.1f (%d moves)"
          % (what, statistics.median(times), min(times), max(times), len(times)))


def size_figures():
    total = packed = 0
    for name in sorted(os.listdir(WEB)):
        with open(os.path.join(WEB, name), "rb") as f:
            data = f.read()
        size, small = len(data), len(gzip.compress(data, 6))
        total, packed = total + size, packed + small
        print("  %-20s %9d bytes, gzip %9d" % (name, size, small))
    print("build/web: %d bytes (%.2f MiB), gzip %d bytes (%.2f MiB)"
          % (total, total / 2**20, packed, packed / 2**20))


def main():
    page_figures()
    visit_figures()
    qemu_figures()
    size_figures()


if __name__ == "__main__":
    main()
