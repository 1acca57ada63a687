"""Loads the page of build/web in headless Chromium, starts a game with S and saves a PNG
of the page as a user sees it: the machine's screen, the reboot button and the key note.
The game starts on a frozen clock (tools/figures/still_page.py): the same picture each run."""
import sys

from tools.figures.still_page import Still_Page
from tools.machines.product import QUESTION
from tools.player.player import State


def main():
    out = sys.argv[1]
    with Still_Page("kernel.elf", width=760, height=720) as p:
        p.wait_for_text(QUESTION, timeout=120)
        p.freeze()
        p.send_keys("s")
        p.wait_for(lambda: State(p.cells()).complete, timeout=60, what="a settled board")
        p.steady()
        with open(out, "wb") as f:
            f.write(p.page_png("main"))
        print("wrote %s" % out)


if __name__ == "__main__":
    main()
