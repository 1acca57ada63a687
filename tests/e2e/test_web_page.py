"""The page of make web in headless Chromium, beyond what the boot screen, demo and game
tests check there: it loads nothing from elsewhere, and its button reboots the machine."""
from test_demo import BANNER, banner, rotated
from test_boot_screen import title_row
from tools.web.web_page import Page


def test_everything_comes_from_the_page_folder():
    with Page("demo.elf") as p:
        p.wait_for(lambda: banner(p)[0] == BANNER, timeout=120, what="the banner")
        origin = p.url.split("?")[0]
        requests = p.requests()
    assert not [r for r in requests if r.startswith("error:")], requests
    assert [r for r in requests if not r.startswith((origin, "blob:" + origin))] == []
    names = {r[len(origin):] for r in requests if r.startswith(origin)}
    assert {"v86.wasm", "bios.bin", "vgabios.bin", "demo.elf"} <= names


def test_the_button_reboots_into_the_system_again():
    with Page("demo.elf") as p:
        p.wait_for(lambda: banner(p)[0] == BANNER, timeout=120, what="the banner")
        p.send_keys("2")
        p.wait_for(lambda: banner(p)[0] == rotated(1), timeout=20, what="the banner moved")
        p.click("#reboot")
        # Only a new start of the system brings the banner back to where it began.
        p.wait_for(lambda: banner(p)[0] == BANNER, timeout=120, what="the banner after reboot")
        assert title_row(p.cells()) is not None, "the boot screen again"
