"""The page of build/web with its clock held for pictures that come out the same each time:
once frozen, the emulator's real-time clock (which v86 runs on the browser's Date.now)
stands at a fixed time, so the game seeds the same board and its period never comes again,
and the canvas draws every frame as at one fixed moment, so the cursor shows alike."""
import time

from tools.web.web_page import Page

# Date.now and the frames' time as the page has them until frozen; the clock then stands
# in the middle of a second, the frames at the start of a shown phase of the cursor.
CLOCK = """
(() => {
    const date_now = Date.now.bind(Date);
    const animation_frame = window.requestAnimationFrame.bind(window);
    const held = Date.UTC(2027, 0, 4, 12, 0, 0, 500);
    let frozen = false;
    window.freeze_clock = () => { frozen = true; };
    // The clock chip takes the time at its next timer call, before which a key may come.
    window.clock_frozen = () => window.emulator.v86.cpu.devices.rtc.rtc_time === held;
    Date.now = () => frozen ? held : date_now();
    window.requestAnimationFrame = (draw) => animation_frame((now) => draw(frozen ? 0 : now));
})();
"""


class Still_Page(Page):
    def load(self):
        if not getattr(self, "clock_held", False):
            self.call("Page.addScriptToEvaluateOnNewDocument", source=CLOCK)
            self.clock_held = True
        super().load()

    def freeze(self):
        self.evaluate("window.freeze_clock();")
        self.wait_for(lambda: self.evaluate("return window.clock_frozen();"), timeout=30,
                      what="the emulator's clock frozen")

    def steady(self):
        """Waits until the page shows what it goes on showing: its files kept for playing
        offline, and the canvas drawn from the screen as it is."""
        self.wait_for_page_text("Kept for playing offline.", timeout=60)
        time.sleep(1)
