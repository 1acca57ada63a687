"""Loads the page of build/web as a phone shows it, standing and lying, starts a game with
a tap on S, moves the frame with a tap on a stone, and saves a PNG of each view as the
player sees it: the machine's screen and the touch buttons. The game starts on a frozen
clock (tools/figures/still_page.py): the same pictures each run.

Usage: python3 -m tools.figures.web_phone PORTRAIT.png LANDSCAPE.png"""
import base64
import sys

from tools.figures.still_page import Still_Page
from tools.machines.product import QUESTION
from tools.player.player import State

VIEWS = ((390, 844), (844, 390))
# Two CSS pixels a dot of the picture, as on a common phone: a smaller file than its three.
SCALE = 2 / 3


def view(out, width, height):
    with Still_Page("kernel.elf", width=width, height=height, phone=True) as p:
        p.wait_for_text(QUESTION, timeout=120)
        p.freeze()
        p.tap("[aria-label=S]")
        p.wait_for(lambda: State(p.cells()).complete, timeout=60, what="a settled board")
        left, top, w, h, _, _ = p.box("#screen")
        # The stone in column 3, row 2.
        p.touch([(left + (17 + 6 * 3 + 2) * w / 80, top + (1 + 3 * 2 + 1) * h / 25)])
        p.wait_for(lambda: State(p.cells()).cursor == (3, 2), timeout=30, what="the frame")
        p.steady()
        clip = dict(x=0, y=0, width=width, height=height, scale=SCALE)
        png = base64.b64decode(p.call("Page.captureScreenshot", format="png", clip=clip)["data"])
        with open(out, "wb") as f:
            f.write(png)
        print("wrote %s" % out)


def main():
    for out, (width, height) in zip(sys.argv[1:3], VIEWS):
        view(out, width, height)


if __name__ == "__main__":
    main()
