"""Soak: the demo under a storm of random key presses and releases for at least ten
minutes of emulated time (SOAK_SECONDS, default 630). Every 30 s the storm pauses, all
keys are released, and the machine must show no fault, counters that have advanced and
a banner that still answers the key 2. Run with `make soak`."""
import os
import random
import re
import time

from machine import Machine, image

BANNER = "Du kannst mich mit 1 nach links verschieben, und mit 2 nach rechts. "
# Ordinary, modifier and lock keys; no Delete and no keypad Delete, so never Ctrl+Alt+Del.
KEYS = ("a b c d e f g h i j k l m n o p q r s t u v w x y z 0 1 2 3 4 5 6 7 8 9 "
        "minus equal bracket_left bracket_right semicolon apostrophe grave_accent backslash "
        "comma dot slash less spc ret tab esc backspace up down left right home end pgup "
        "pgdn insert f1 f2 f5 f12 kp_0 kp_1 kp_2 kp_3 kp_4 kp_5 kp_6 kp_7 kp_8 kp_9 "
        "kp_add kp_subtract kp_multiply kp_divide kp_enter shift shift_r ctrl ctrl_r alt "
        "alt_r caps_lock num_lock scroll_lock").split()


def banner_text(m):
    return bytes(c for c, _ in m.cells()[800:868]).decode("cp437")


def counters(m):
    rows = m.text()
    values = []
    for x, y in [(0, 21), (60, 22), (20, 23)]:
        match = re.match(r"0x([0-9A-F]+)", rows[y][x:])
        assert match, "counter at (%d, %d) lost: %r" % (x, y, rows[y])
        values.append(int(match.group(1), 16))
    return values


def offset_of(text):
    for k in range(68):
        if text == "".join(BANNER[(k + i) % 68] for i in range(68)):
            return k
    raise AssertionError("banner corrupted: %r" % text)


def test_soak():
    seconds = float(os.environ.get("SOAK_SECONDS", "630"))
    rng = random.Random(1)
    presses = 0
    with Machine(kernel=image("demo.elf")) as m:
        m.wait_for(lambda: banner_text(m) == BANNER, timeout=60, what="banner")
        start = time.monotonic()
        last = counters(m)
        held = set()
        while time.monotonic() - start < seconds:
            round_end = time.monotonic() + 30
            while time.monotonic() < round_end:
                key = rng.choice(KEYS)
                down = key not in held or rng.random() < 0.3
                m.key_event(key, down)
                (held.add if down else held.discard)(key)
                presses += 1
                time.sleep(rng.uniform(0.002, 0.03))
            for key in KEYS:
                m.key_event(key, False)
            held.clear()
            time.sleep(0.5)
            rows = m.text()
            assert not any("Unexpected" in r or "Holy crap" in r for r in rows), rows
            now = counters(m)
            assert all(b != a for a, b in zip(last, now)), ("counters stopped", last, now)
            last = now
            before = offset_of(banner_text(m))
            m.send_keys("2")
            m.wait_for(lambda: offset_of(banner_text(m)) == (before + 1) % 68, timeout=20,
                       what="banner answering key 2")
            print("%4.0f s: %d key events, counters %s" % (
                time.monotonic() - start, presses, ["0x%X" % v for v in now]), flush=True)
