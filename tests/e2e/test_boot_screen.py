"""The boot screen as QEMU shows it, booted directly (-kernel) and through GRUB (-cdrom),
as v86 under Node shows it booted both ways, as Bochs shows it through GRUB, and as the
page shows it in Chromium:
adapter message, logo, title line and empty row cell by cell, and in a screendump (the
page's canvas in the browser) the replaced glyphs of codes 33..126 and the adapter's own
half block 220.

The system draws over the screen as soon as it runs, so QEMU is frozen through its gdb
stub at the instruction after kernel_main's call of boot_screen. v86 and Bochs are not
held there; the checks read the rows the boot screen leaves in place once the title is up."""
import os
import re
import subprocess
import time

import pytest

from tools.machines.bochs_machine import Bochs_Machine
from tools.machines.machine import Machine
from tools.machines.pictures import near
from tools.machines.paths import ROOT, image
from tools.machines.v86_machine import V86_Machine
from tools.make.make_font import glyphs
from tools.web.web_page import Page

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


def after_boot_screen(elf):
    """Address of the instruction that follows kernel_main's call of boot_screen."""
    listing = subprocess.run(["objdump", "-d", "--no-show-raw-insn", elf], check=True,
                             capture_output=True, text=True).stdout
    body = listing[listing.index("<_Z11kernel_mainv>:"):]
    lines = body.split("\n\n")[0].splitlines()[1:]
    for i, line in enumerate(lines):
        if "call" in line and "<_Z11boot_screen" in line:
            return int(lines[i + 1].split(":")[0], 16)
    raise AssertionError("kernel_main does not call boot_screen")


def boot_frozen(kind):
    """Boots paused, runs to the end of the boot screen and stays stopped there; the
    seconds from QEMU's start and from the release to there."""
    elf = image("kernel.elf")
    stop = after_boot_screen(elf)
    if kind == "kernel":
        m = Machine(kernel=elf, stop_at=stop)
    else:
        m = Machine(cdrom=image("kernel.iso"), stop_at=stop)
    try:
        total = m.wait_stopped()
        assert m.eip() == stop
    except BaseException:
        m.close()
        raise
    return m, total, m.started + total - m.released


def boot_in_v86(kind):
    """Boots in v86 (or Bochs) until the title row and the empty row below it are on the
    screen."""
    if kind == "v86-kernel":
        m = V86_Machine(kernel=image("kernel.elf"))
    elif kind == "v86-iso":
        m = V86_Machine(cdrom=image("kernel.iso"))
    elif kind == "bochs":
        m = Bochs_Machine(cdrom=image("kernel.iso"))
    else:
        m = Page("kernel.elf")
    try:
        m.wait_for(lambda: title_row(m.cells()) is not None, timeout=180, interval=1,
                   what="the title row")
        # One more frame of the page's canvas, so that the screenshot shows what the cells say.
        time.sleep(0.5)
    except BaseException:
        m.close()
        raise
    return m, time.monotonic() - m.started


def show_figure(request, text):
    # A figure, not a verdict: shown even when pytest captures the output.
    with request.config.pluginmanager.getplugin("capturemanager").global_and_fixture_disabled():
        print(text)


def capture(request, kind):
    """The cells of the complete boot screen, and where the emulator draws a screen, its
    screendump; the machine is closed at once."""
    if kind in ("kernel", "iso"):
        m, total, running = boot_frozen(kind)
        show_figure(request, "\n%s: boot screen complete %.3f s after QEMU start (%.3f s running)"
                    % (kind, total, running))
    else:
        m, _ = boot_in_v86(kind)
    try:
        cells = m.cells()
        shot = m.screendump(os.path.join(m.dir, "boot.ppm")) if kind in SCREENDUMPS else None
        return kind, cells, shot
    finally:
        m.close()


SCREENDUMPS = ["kernel", "iso", "browser"]
captured = {}


def captured_screen(request):
    if request.param not in captured:
        captured[request.param] = capture(request, request.param)
    return captured[request.param]


@pytest.fixture(params=SCREENDUMPS + ["v86-kernel", "v86-iso", "bochs"], scope="module")
def screen(request):
    return captured_screen(request)


@pytest.fixture(params=SCREENDUMPS, scope="module")
def shown(request):
    return captured_screen(request)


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


def test_replaced_glyphs_in_the_screendump(shown):
    kind, cells, shot = shown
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


def test_half_block_keeps_its_shape(shown):
    kind, cells, shot = shown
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
