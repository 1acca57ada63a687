"""Loads the page of build/web in headless Chromium, starts a game with S and saves a PNG
of the page as a user sees it: the machine's screen, the reboot button and the key note."""
import sys
import time

from tools.machines.product import QUESTION, TIME_LEFT
from tools.web.web_page import Page


def main():
    out = sys.argv[1]
    with Page("kernel.elf", width=760, height=720) as p:
        p.wait_for_text(QUESTION, timeout=120)
        p.send_keys("s")
        p.wait_for_text(TIME_LEFT, timeout=60)
        time.sleep(1)  # the first countdown step and a drawn frame
        with open(out, "wb") as f:
            f.write(p.page_png("main"))
        print("wrote %s" % out)


if __name__ == "__main__":
    main()
