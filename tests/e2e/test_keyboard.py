"""Real keys from QEMU through the 8042, the keyboard gate and a reader thread blocked in
read_key. QEMU sends physical keys named after a US keyboard; the German layout turns
its "y" into 'z', its "semicolon" into 0x94 (o umlaut), and so on. The test image reports
each key it reads on the debug console; F1 makes it hold the guard for four interrupts, F2
puts a mouse byte in the controller's buffer behind a key (QEMU raises line 12 for it).
Ctrl+Alt+Del resets the machine, which makes QEMU under -no-reboot exit."""
import re
import time

import pytest

from tools.machines.machine import Machine
from tools.machines.paths import image

E2E = ["-fw_cfg", "name=opt/keyboard-e2e,string=1"]
KEY = re.compile(r"^key s=(\d+) a=(\d+) m=(\d+)$", re.M)
SHIFT, ALT_LEFT, ALT_RIGHT, CTRL_LEFT, CTRL_RIGHT, CAPS, NUM = 1, 2, 4, 8, 16, 32, 64
RESET_IMAGES = ["kernel.elf", "test-keyboard.elf"]


# The kernel's controllers (vectors from 0x20 and 0x28) with the keyboard's line 1 and the
# mouse port's line 12 unmasked; before the kernel programs them, QEMU shows them at reset,
# all lines open.
def keyboard_lines_open(m):
    masks = {base: int(imr, 16) for imr, base in
             re.findall(r"pic\d: irr=\w+ imr=(\w+) isr=\w+ hprio=\w+ irq_base=(\w+)",
                        m.hmp("info pic"))}
    return not masks.get("20", 0xFF) & 0x02 and not masks.get("28", 0xFF) & 0x10


def keys_read(m):
    return [tuple(int(g) for g in k) for k in KEY.findall(m.debug_output())]


@pytest.fixture
def reader():
    with Machine(kernel=image("test-keyboard.elf"), extra=E2E) as m:
        m.wait_for(lambda: "reader waiting" in m.debug_output(), timeout=60,
                   what="the reader thread")
        yield m


def type_and_read(m, chord):
    before = len(keys_read(m))
    m.send_keys(chord)
    m.wait_for(lambda: len(keys_read(m)) > before, timeout=20, what="a key for %s" % chord)
    return keys_read(m)[before:]


# (QEMU chord, scancode, character, modifier bits)
PLAIN_KEYS = [
    ("a", 30, ord("a"), 0), ("y", 21, ord("z"), 0), ("z", 44, ord("y"), 0),
    ("semicolon", 39, 0x94, 0), ("apostrophe", 40, 0x84, 0), ("bracket_left", 26, 0x81, 0),
    ("bracket_right", 27, ord("+"), 0), ("minus", 12, 0xE1, 0), ("equal", 13, ord("'"), 0),
    ("grave_accent", 41, ord("^"), 0), ("backslash", 43, ord("#"), 0), ("less", 86, ord("<"), 0),
    ("1", 2, ord("1"), 0), ("0", 11, ord("0"), 0), ("comma", 51, ord(","), 0),
    ("slash", 53, ord("-"), 0), ("spc", 57, ord(" "), 0), ("ret", 28, 0x0A, 0),
    ("tab", 15, 0, 0), ("esc", 1, 0, 0), ("backspace", 14, 0x08, 0), ("f12", 88, 0, 0),
    ("shift-1", 2, ord("!"), SHIFT), ("shift-2", 3, ord('"'), SHIFT),
    ("shift-3", 4, 0x15, SHIFT), ("shift-a", 30, ord("A"), SHIFT),
    ("shift_r-semicolon", 39, 0x99, SHIFT), ("shift-less", 86, ord(">"), SHIFT),
    ("shift-ret", 28, 0, SHIFT),
    ("alt_r-q", 16, ord("@"), ALT_RIGHT), ("alt_r-7", 8, ord("{"), ALT_RIGHT),
    ("alt_r-minus", 12, ord("\\"), ALT_RIGHT), ("alt_r-less", 86, 0x7C, ALT_RIGHT),
    ("alt_r-e", 18, 0, ALT_RIGHT), ("alt_r-m", 50, 0xE6, ALT_RIGHT),
    ("shift-alt_r-q", 16, ord("@"), SHIFT | ALT_RIGHT),
    ("ctrl-c", 46, ord("c"), CTRL_LEFT), ("ctrl_r-c", 46, ord("c"), CTRL_RIGHT),
    ("alt-c", 46, ord("c"), ALT_LEFT),
    ("up", 72, 0, 0), ("left", 75, 0, 0), ("right", 77, 0, 0), ("down", 80, 0, 0),
    ("delete", 83, 0, 0), ("kp_divide", 8, ord("/"), 0), ("kp_multiply", 55, ord("*"), 0),
    ("kp_subtract", 74, ord("-"), 0), ("kp_add", 78, ord("+"), 0), ("kp_enter", 28, 0x0A, 0),
    ("kp_7", 71, 0, 0), ("kp_decimal", 83, 0, 0),
]

LOCKED_KEYS = [
    ("num_lock", [("kp_7", 8, ord("7"), NUM), ("kp_0", 11, ord("0"), NUM),
                  ("kp_decimal", 51, ord(","), NUM), ("kp_subtract", 53, ord("-"), NUM),
                  ("kp_divide", 8, ord("/"), NUM), ("up", 72, 0, NUM)]),
    ("caps_lock", [("a", 30, ord("A"), CAPS), ("semicolon", 39, 0x99, CAPS),
                   ("1", 2, ord("1"), CAPS), ("shift-a", 30, ord("A"), CAPS | SHIFT),
                   ("comma", 51, ord(","), CAPS)]),
]


def test_each_key_wakes_the_reader_once_with_its_scancode_and_character(reader):
    for chord, scancode, ascii, mods in PLAIN_KEYS:
        got = type_and_read(reader, chord)
        assert got[0] == (scancode, ascii, mods), chord
    time.sleep(0.5)
    assert len(keys_read(reader)) == len(PLAIN_KEYS), "one key read per key typed"


def test_lock_keys_wake_nobody_and_change_the_characters(reader):
    count = 0
    for lock, keys in LOCKED_KEYS:
        reader.send_keys(lock)
        for chord, scancode, ascii, mods in keys:
            got = type_and_read(reader, chord)
            assert got[0] == (scancode, ascii, mods), "%s on: %s" % (lock, chord)
        reader.send_keys(lock)
        assert type_and_read(reader, "a")[0][2] == 0, "%s off again" % lock
        count += len(keys) + 1
    assert len(keys_read(reader)) == count


def test_modifier_keys_alone_wake_nobody(reader):
    for chord in ["shift", "shift_r", "ctrl", "ctrl_r", "alt", "alt_r", "shift-ctrl-alt"]:
        reader.send_keys(chord)
    time.sleep(1)
    assert keys_read(reader) == []
    assert type_and_read(reader, "x") == [(45, ord("x"), 0)]


def test_keys_typed_while_the_guard_is_held_are_each_read_in_order(reader):
    type_and_read(reader, "f1")
    reader.wait_for(lambda: "holding" in reader.debug_output(), timeout=20, what="holding")
    reader.send_keys("a", "b")
    reader.wait_for(lambda: "released" in reader.debug_output(), timeout=30, what="released")
    reader.wait_for(lambda: len(keys_read(reader)) > 2, timeout=20, what="the keys after F1")
    time.sleep(1)
    assert keys_read(reader)[1:] == [(30, ord("a"), 0), (48, ord("b"), 0)]
    assert type_and_read(reader, "c") == [(46, ord("c"), 0)]


def test_keys_and_ctrl_alt_del_still_work_after_a_mouse_byte():
    with booted("test-keyboard.elf") as m:
        type_and_read(m, "f2")
        m.wait_for(lambda: "mouse byte in" in m.debug_output(), timeout=20, what="the byte")
        assert type_and_read(m, "a")[-1] == (30, ord("a"), 0)
        m.send_keys("ctrl-alt-delete")
        assert m.wait_exit(30) == 0, "QEMU did not leave on the reset"


def booted(name, extra=()):
    if name == "test-keyboard.elf":
        m = Machine(kernel=image(name), extra=E2E + list(extra))
        ready, what = lambda: "reader waiting" in m.debug_output(), "the reader thread"
    else:
        m = Machine(kernel=image(name), extra=list(extra))
        ready, what = lambda: keyboard_lines_open(m), "lines 1 and 12 unmasked"
    try:
        m.wait_for(ready, timeout=60, what=what)
        assert m.proc.poll() is None, "QEMU runs before the keys"
    except BaseException:
        m.close()
        raise
    return m


@pytest.mark.parametrize("name", RESET_IMAGES)
def test_ctrl_alt_del_makes_qemu_exit_under_no_reboot(name):
    with booted(name) as m:
        m.send_keys("ctrl-alt-delete")
        assert m.wait_exit(30) == 0, "QEMU did not leave on the reset"


# With the shutdown paused, the machine can still be looked at after the reset request.
@pytest.mark.parametrize("name", RESET_IMAGES)
@pytest.mark.parametrize("chord", ["ctrl-alt-delete", "ctrl-alt_r-delete", "ctrl_r-alt-delete",
                                   "ctrl_r-alt_r-delete", "ctrl-alt-kp_decimal"])
def test_ctrl_alt_del_resets_with_the_warm_boot_flag(name, chord):
    with booted(name, ["-action", "shutdown=pause"]) as m:
        m.send_keys(chord)
        m.wait_for(lambda: m.command("query-status")["status"] == "shutdown", timeout=30,
                   what="the reset after %s" % chord)
        assert m.memory(0x472, 2) == b"\x34\x12", "warm-boot flag 0x1234 at 0x472"


@pytest.mark.parametrize("chords", [["ctrl-delete"], ["alt-delete"], ["ctrl-alt-backspace"],
                                    ["num_lock", "ctrl-alt-kp_decimal"]])
def test_other_combinations_do_not_reset(reader, chords):
    for chord in chords:
        reader.send_keys(chord)
    reader.wait_for(lambda: len(keys_read(reader)) >= 1, timeout=20, what="the key")
    time.sleep(1)
    assert reader.proc.poll() is None
    assert type_and_read(reader, "a")[0][0] == 30, "the machine still reads keys"
