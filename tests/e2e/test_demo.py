"""The demo as a user meets it: the banner on row 10 that the keys 1 and 2 rotate,
three counters ticking ten times a second, and Ctrl+Alt+Del; in QEMU, in v86 under
Node and in the page in Chromium, where the keys are the page's key events."""
import re
import time

import pytest

from tools.machines import symbols
from tools.machines.machine import Machine
from tools.machines.paths import image
from tools.machines.product import (BANNER, BANNER_COLOUR, COUNTER, COUNTERS, banner_cells,
                                    rotated)
from tools.machines.v86_machine import V86_Machine
from tools.web.web_page import Page

DEMO = image("demo.elf")


def banner(m):
    cells = banner_cells(m.cells())
    return bytes(c for c, _ in cells).decode("cp437"), {a for _, a in cells}


def counter(m, x, y, cells=None):
    text = m.row_text(y, cells)[x:x + 12]
    match = re.match(COUNTER + " {5}", text)
    assert match, "no counter at (%d, %d): %r" % (x, y, text)
    return int(match.group(1), 16)


def counters_at(m):
    """The three counters from one reading of the screen, and the machine's time of that
    reading: the middle of two clock readings around it, which a slow emulator spaces apart."""
    before = symbols.clock_seconds(m, DEMO)
    cells = m.cells()
    after = symbols.clock_seconds(m, DEMO)
    return [counter(m, x, y, cells) for x, y in COUNTERS], (before + after) / 2


# Both reboot on Ctrl+Alt+Del and come back to the demo.
EMULATORS = {"qemu": lambda: Machine(kernel=DEMO, reboot=True, fast=True),
             "v86": lambda: V86_Machine(kernel=DEMO),
             "browser": lambda: Page("demo.elf")}


@pytest.fixture(params=sorted(EMULATORS), scope="module")
def booted(request):
    """One machine an emulator for the cases on it: the demo's state is the banner's
    offset, which each case finds at 0."""
    with EMULATORS[request.param]() as m:
        # A held machine boots in long slices: the banner stays once it is drawn.
        m.wait_for(lambda: banner(m)[0] == BANNER, timeout=60, slice=0.05, what="the banner")
        yield m


@pytest.fixture
def demo(booted):
    """The demo with its banner at offset 0, turned back by the keys where a case before
    left it elsewhere."""
    offset = booted.wait_for(lambda: offset_of(banner(booted)[0]), timeout=20,
                             what="the banner at some offset")
    while offset % len(BANNER):
        key, step = ("2", 1) if offset > len(BANNER) // 2 else ("1", -1)
        booted.send_keys(key)
        offset += step
        booted.wait_for(lambda: banner(booted)[0] == rotated(offset), timeout=20,
                        what="the banner turned back to offset %d" % offset)
    return booted


def offset_of(text):
    """The offset at which the banner stands, counted from 1 so that 0 is none."""
    return next((k for k in range(1, len(BANNER) + 1) if text == rotated(k)), None)


def test_banner_in_place_with_attribute_78(demo):
    text, attrs = banner(demo)
    assert text == BANNER
    assert attrs == {BANNER_COLOUR}


def test_keys_rotate_the_banner(demo):
    last = len(BANNER) - 1
    steps = [("2", 1), ("2", 2), ("1", 1), ("1", 0), ("1", last), ("a", last), ("3", last),
             ("2", 0)]
    for key, offset in steps:
        demo.send_keys(key)
        demo.wait_for(lambda: banner(demo)[0] == rotated(offset), timeout=20,
                      what="banner at offset %d after key %s" % (offset, key))
    text, _ = banner(demo)
    assert text[0] == "D"


def test_right_after_key_1_the_text_starts_in_column_1(demo):
    demo.send_keys("1")
    demo.wait_for(lambda: banner(demo)[0] == rotated(len(BANNER) - 1), timeout=20,
                  what="banner moved right")


# Ten a second of the machine's own time: a starved emulator runs its guest slower than the
# wall clock, and the counters with it. Over 4 s a counter makes some 40 steps, and the
# clock's readings around the screen's stand within a tenth of a second of it: a rate seen
# is within a few per cent of the true one, well inside the bounds.
def test_counters_advance_about_ten_steps_a_second(demo):
    demo.wait_for(lambda: all(re.match(COUNTER, demo.row_text(y)[x:])
                              for x, y in COUNTERS), timeout=30, what="three counters")
    first, start = counters_at(demo)
    # A held machine may run a second of its time between looks: overshooting does not
    # matter, as the span is measured.
    demo.wait_for(lambda: symbols.clock_seconds(demo, DEMO) - start >= 4, timeout=120,
                  interval=0.2, slice=0.05, what="4 s of the machine's time")
    last, end = counters_at(demo)
    rates = [(b - a) / (end - start) for a, b in zip(first, last)]
    print("counter rates per second:", ["%.2f" % r for r in rates])
    for r in rates:
        assert 5 <= r <= 13, rates


def test_ctrl_alt_del_resets():
    with Machine(kernel=image("demo.elf")) as m:
        m.wait_for(lambda: banner(m)[0] == BANNER, timeout=60, what="the banner")
        m.send_keys("ctrl-alt-delete")
        assert m.wait_exit(timeout=30) is not None, "QEMU did not reset (-no-reboot exits)"


def test_ctrl_alt_del_warm_reboot_comes_back_to_the_demo(demo):
    demo.send_keys("2")
    demo.wait_for(lambda: banner(demo)[0] == rotated(1), timeout=20, what="banner moved")
    demo.send_keys("ctrl-alt-delete")
    demo.wait_for(lambda: banner(demo)[0] != rotated(1), timeout=30, what="the reset")
    demo.wait_for(lambda: banner(demo)[0] == BANNER, timeout=60, what="the banner after reboot")
    assert not demo.exited()


# Keys still coming in while Ctrl+Alt+Del resets the machine: more than the controller
# buffers make the firmware give up its keyboard set-up, which leaves the command byte as
# the reset left it, translation off; the keyboard's set 2 codes then read as other keys
# ('2' as 'A'). The kernel sets the bits it relies on itself. A reset is seen by the first
# counter starting again.
def test_keys_typed_during_ctrl_alt_del_leave_the_keyboard_working():
    def first_counter():
        try:
            return counter(m, *COUNTERS[0])
        except AssertionError:
            return None

    # In real time: the counter counts ten a second, and the demo again shows one below
    # where it stood before the reset for three seconds, whatever the host's load.
    with Machine(kernel=DEMO, reboot=True) as m:
        for reset in range(2):
            m.wait_for(lambda: banner(m)[0] == BANNER and (first_counter() or 0) > 30,
                       timeout=60, what="the banner and some counting")
            before = first_counter()
            m.send_keys("ctrl-alt-delete")
            for _ in range(100):
                m.key_event("a", True)
                m.key_event("a", False)
                time.sleep(0.004)
            m.wait_for(lambda: banner(m)[0] == BANNER and (first_counter() or before) < before,
                       timeout=60, what="the demo again after reset %d" % reset)
            for key, offset in [("2", 1), ("2", 2), ("1", 1), ("1", 0)]:
                m.send_keys(key)
                m.wait_for(lambda: banner(m)[0] == rotated(offset), timeout=20,
                           what="banner at offset %d after key %s, reset %d" % (offset, key, reset))
        assert not m.exited()


# The demo with a mouse byte put into the idle keyboard controller half a second after the
# start (test-demo_mouse, 0xD3): the banner still answers 1 and 2, and Ctrl+Alt+Del resets.
def test_keys_and_ctrl_alt_del_after_a_mouse_byte_in_the_idle_controller():
    with Machine(kernel=image("test-demo_mouse.elf"),
                 extra=["-fw_cfg", "name=opt/demo-mouse,string=1"]) as m:
        m.wait_for(lambda: "mouse byte in" in m.debug_output(), timeout=60, what="the byte")
        m.wait_for(lambda: banner(m)[0] == BANNER, timeout=60, what="the banner")
        for key, offset in [("2", 1), ("2", 2), ("1", 1)]:
            m.send_keys(key)
            m.wait_for(lambda: banner(m)[0] == rotated(offset), timeout=20,
                       what="banner at offset %d after key %s" % (offset, key))
        m.send_keys("ctrl-alt-delete")
        assert m.wait_exit(timeout=30) is not None, "QEMU did not reset (-no-reboot exits)"
