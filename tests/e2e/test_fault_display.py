"""The fault display of every processor exception, read back cell by cell.

A processor exception stops the machine on the display, so each vector 0..31 gets a
machine of its own (several run at once): test-fault_display raises `int $n` for the
vector it reads from fw_cfg, or divides by zero for real. The expected screen is worked
out from the builtin font's bitmaps in the source, two pixels per half-block cell.
"""
import concurrent.futures
import os
import re
import time

import pytest

from tools.machines.machine import Machine
from tools.machines.paths import ROOT, image

ATTR = 0x4E
HALF_BLOCK = 220
O_ROWS = [0x00, 0x00, 0x7C, 0x82, 0x82, 0x82, 0x82, 0x82,
          0x82, 0x82, 0x82, 0x7C, 0x00, 0x00, 0x00, 0x00]
CASES = [str(v) for v in range(32)] + ["divide"]


def builtin_font():
    """Glyphs by character code, from the table in machine/builtin_font.cc."""
    with open(os.path.join(ROOT, "machine", "builtin_font.cc")) as f:
        source = f.read()
    table = source[source.index("builtin_font[95 * 16]"):]
    values = [int(h, 16) for h in re.findall(r"'\\x([0-9a-fA-F]{2})'", table)]
    assert len(values) == 95 * 16, "unexpected layout of builtin_font.cc"
    return {33 + i: values[16 * i:16 * i + 16] for i in range(95)}


def expected_screen(number):
    font = builtin_font()
    cells = [(0x20, ATTR)] * 2000
    fg, bg = ATTR & 0x0F, ATTR >> 4
    for i, ch in enumerate("OUPS!"):
        glyph = font[ord(ch)]
        for j in range(8):
            for col in range(8):
                upper = glyph[2 * j] >> (7 - col) & 1
                lower = glyph[2 * j + 1] >> (7 - col) & 1
                attr = (fg if upper else bg) << 4 | (fg if lower else bg)
                cells[80 * (2 + j) + 2 + 10 * i + col] = (HALF_BLOCK, attr)
    for k, ch in enumerate("Unexpected Trap: %02d" % number):
        cells[80 * 12 + 2 + k] = (ord(ch), ATTR)
    return cells


def run_case(case):
    digits = "00" if case == "divide" else "%02d" % int(case)
    wanted = "Unexpected Trap: " + digits
    with Machine(kernel=image("test-fault_display.elf"),
                 extra=["-fw_cfg", "name=opt/vector,string=" + case]) as m:
        m.wait_for(lambda: m.row_text(12)[2:2 + len(wanted)] == wanted, timeout=90,
                   what="the fault display of %s" % case)
        first = m.cells()
        time.sleep(1.0)
        later = m.cells()
        running = m.proc.poll() is None
        return {"cells": first, "later": later, "running": running,
                "debug": m.debug_output()}


@pytest.fixture(scope="module")
def screens():
    assert os.path.exists(image("test-fault_display.elf")), "build test-fault_display.elf first"
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        futures = {case: pool.submit(run_case, case) for case in CASES}
        return {case: f for case, f in futures.items()}


def test_builtin_font_gives_the_o_its_fixed_rows():
    assert builtin_font()[ord("O")] == O_ROWS


@pytest.mark.parametrize("case", CASES)
def test_fault_display(screens, case):
    result = screens[case].result()
    number = 0 if case == "divide" else int(case)
    expected = expected_screen(number)
    wrong = ["(%d,%d): %02x/%02x, expected %02x/%02x" % (i % 80, i // 80, *got, *want)
             for i, (got, want) in enumerate(zip(result["cells"], expected)) if got != want]
    assert not wrong, "%d cells differ, first: %s" % (len(wrong), wrong[:5])
    assert result["later"] == result["cells"], "something drew over the fault display"
    assert result["running"], "QEMU stopped instead of holding the display"
    assert "raising " + case in result["debug"]
    assert "returned" not in result["debug"]
