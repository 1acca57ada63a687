"""The boot screen as QEMU shows it, booted directly (-kernel) and through GRUB (-cdrom):
adapter message, logo, title line and empty row cell by cell, and in a screendump the
replaced glyphs of codes 33..126 and the adapter's own half block 220."""
import os
import re
import time

import pytest

from machine import ROOT, Machine, image
from make_font import glyphs

MESSAGE = "VGA Card detected - Reprogramming Font... Done."
HEADS = ["S", "T", "O", "K", "E"]
RESTS = ["mall", "hreaded", "bject", "ernel", "xperiment"]
CREDIT = " -- built from scratch, one stone at a time!"
TITLE = "".join(h + r for h, r in zip(HEADS, RESTS)) + CREDIT

# QEMU's default DAC colours of the 16 attribute values.
PALETTE = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
           (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
           (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]


def boot_logo():
    source = open(os.path.join(ROOT, "boot", "boot_screen.cc")).read()
    body = source[source.index("boot_logo[6][81]"):]
    rows = re.findall(r'"([^"]*)"', body[:body.index("};")])
    assert len(rows) == 6 and all(len(r) == 80 for r in rows)
    return rows


def colour(c):
    return int(c, 16) if c in "0123456789ABCDEF" else 0


def title_row(cells):
    for y in range(25):
        if bytes(c for c, _ in cells[80 * y:80 * y + 79]) == TITLE.encode():
            return y
    return None


def boot(kind):
    if kind == "kernel":
        return Machine(kernel=image("kernel.elf"))
    return Machine(cdrom=image("kernel.iso"))


@pytest.fixture(params=["kernel", "iso"], scope="module")
def screen(request):
    with boot(request.param) as m:
        cells = m.wait_for(lambda: (lambda c: c if title_row(c) is not None else None)(m.cells()),
                           timeout=120, what="the complete boot screen")
        elapsed = time.monotonic() - m.started
        # A figure, not a verdict: shown even when pytest captures the output.
        with request.config.pluginmanager.getplugin("capturemanager").global_and_fixture_disabled():
            print("\n%s: boot screen complete %.2f s after QEMU start" % (request.param, elapsed))
        time.sleep(0.5)
        w, h, rgb = m.screendump(os.path.join(m.dir, "boot.ppm"))
        yield request.param, m.cells(), (w, h, rgb)


def test_rows_cell_by_cell(screen):
    kind, cells, _ = screen
    t = title_row(cells)
    assert t is not None and t >= 4, kind
    row = lambda y: cells[80 * y:80 * y + 80]

    message = row(t - 4)
    assert bytes(c for c, _ in message) == MESSAGE.encode().ljust(80)
    assert {a for _, a in message[:len(MESSAGE)]} == {7}

    logo = boot_logo()
    for i in range(3):
        for j, (c, a) in enumerate(row(t - 3 + i)):
            want = 16 * colour(logo[2 * i][j]) + colour(logo[2 * i + 1][j])
            assert (c, a) == (220, want), "logo row %d column %d" % (i, j)

    attrs = [a for _, a in row(t)]
    x = 0
    for head, rest in zip(HEADS, RESTS):
        assert attrs[x:x + len(head)] == [14] * len(head), head
        x += len(head)
        assert attrs[x:x + len(rest)] == [15] * len(rest), rest
        x += len(rest)
    assert attrs[x:79] == [7] * len(CREDIT)

    assert all(c == 0x20 for c, _ in row(t + 1)), "empty row after the title"


def pixel(shot, x, y):
    w, _, rgb = shot
    i = 3 * (y * w + x)
    return tuple(rgb[i:i + 3])


def near(p, q):
    return all(abs(a - b) <= 8 for a, b in zip(p, q))


def test_replaced_glyphs_in_the_screendump(screen):
    kind, cells, shot = screen
    assert shot[:2] == (720, 400), "9 x 16 text cells"
    font = glyphs()
    t = title_row(cells)
    checked = set()
    for y in (t - 4, t):
        for x in range(80):
            code, attr = cells[80 * y + x]
            if not 33 <= code <= 126:
                continue
            fg, bg = PALETTE[attr & 15], PALETTE[attr >> 4]
            for r in range(16):
                for col in range(9):
                    lit = col < 8 and font[code][r] >> (7 - col) & 1
                    got = pixel(shot, 9 * x + col, 16 * y + r)
                    assert near(got, fg if lit else bg), \
                        "%s: %r at (%d, %d), pixel row %d column %d is %r" % (
                            kind, chr(code), x, y, r, col, got)
            checked.add(chr(code))
    assert {"A", "O", "!"} <= checked


def test_half_block_keeps_its_shape(screen):
    kind, cells, shot = screen
    t = title_row(cells)
    bright_background = 0
    for i in range(3):
        y = t - 3 + i
        for x in range(80):
            code, attr = cells[80 * y + x]
            fg, bg = PALETTE[attr & 15], PALETTE[attr >> 4]
            bright_background += attr >> 4 >= 8
            # The adapter's half block starts in pixel row 7 or 8 of the 16.
            middle = fg if near(pixel(shot, 9 * x, 16 * y + 7), fg) else bg
            for r in range(16):
                want = bg if r < 7 else middle if r == 7 else fg
                for col in range(9):
                    got = pixel(shot, 9 * x + col, 16 * y + r)
                    assert near(got, want), \
                        "%s: half block at (%d, %d), pixel row %d column %d is %r" % (
                            kind, x, y, r, col, got)
    assert bright_background, "bright backgrounds show only with blinking off"
