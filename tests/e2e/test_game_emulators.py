"""The game from the introduction to a moving cursor in QEMU, in v86 under Node and in
the page in Chromium, where the keys are the page's key events; in the page also the
stones' pixels on the canvas against their glyphs, and the reboot button."""
import pytest

from test_boot_screen import near, title_row
from test_stone_sheet import CELLS, PALETTE, STONE_COLOURS, bitmap
from tools.machines.machine import Machine
from tools.machines.paths import image
from tools.machines.product import INTRO, INTRO_COLOUR, LABELS
from tools.machines.v86_machine import V86_Machine
from tools.web.web_page import Page

# The introduction from its title on: the empty line above it may scroll away.
INTRODUCTION = INTRO[1:]
BROWN = 6

EMULATORS = {"qemu": lambda: Machine(kernel=image("kernel.elf"), reboot=True),
             "v86": lambda: V86_Machine(kernel=image("kernel.elf")),
             "browser": lambda: Page("kernel.elf")}


def introduction_row(m, cells=None):
    """The row of the welcome line once the whole introduction stands below it, grey."""
    cells = cells or m.cells()
    rows = [m.row_text(y, cells).rstrip() for y in range(25)]
    for y in range(25 - len(INTRODUCTION) + 1):
        if rows[y:y + len(INTRODUCTION)] == INTRODUCTION:
            attrs = {a for c, a in cells[80 * y:80 * (y + len(INTRODUCTION))] if c != 0x20}
            return (y, attrs)
    return None


def stone_at(cells, column, row):
    """The kind of the stone drawn in board cell (column, row), or None."""
    x, y = 17 + 6 * column, 1 + 3 * row
    drawn = [cells[80 * (y + i // 4) + x + i % 4] for i in range(8)]
    for kind, codes in enumerate(CELLS):
        if drawn == [(code, STONE_COLOURS[kind]) for code in codes]:
            return kind
    return None


def board_drawn(m):
    cells = m.cells()
    kinds = [stone_at(cells, c, r) for c in range(8) for r in range(8)]
    return cells if None not in kinds else None


def frame_cells(column, row):
    x, y = 17 + 6 * column, 1 + 3 * row
    cells = {(x + k, y - 1): 220 for k in range(-1, 5)}
    cells.update({(x + k, y + 2): 223 for k in range(-1, 5)})
    cells.update({(x + dx, y + k): 219 for dx in (-1, 4) for k in (0, 1)})
    return cells


def cursor_at(m, column, row):
    """The brown frame stands around (column, row) and nowhere else on the board."""
    cells = m.cells()
    frame = frame_cells(column, row)
    if any(cells[80 * y + x] != (code, BROWN) for (x, y), code in frame.items()):
        return False
    brown = [(x, y) for y in range(25) for x in range(16, 64) if cells[80 * y + x][1] == BROWN]
    return len(brown) == len(frame)


@pytest.fixture(params=sorted(EMULATORS), scope="module")
def booted(request):
    """One machine an emulator for the cases on it, with the screen of its first
    introduction, below the boot screen."""
    with EMULATORS[request.param]() as m:
        m.wait_for(lambda: introduction_row(m), timeout=120, what="the introduction")
        m.first_introduction = m.cells()
        yield m


@pytest.fixture
def introduction(booted):
    """The introduction on the screen; a game that a case before left running ends by Esc,
    and the introduction follows by itself."""
    if not introduction_row(booted):
        booted.send_keys("esc")
        booted.wait_for(lambda: introduction_row(booted), timeout=60,
                        what="the introduction after Esc")
    return booted


def start_game(m):
    m.send_keys("s")
    return m.wait_for(lambda: board_drawn(m), timeout=60, what="the board")


def test_the_introduction_follows_the_boot_screen(booted):
    cells = booted.first_introduction
    y, attrs = introduction_row(booted, cells)
    assert title_row(cells) is not None and title_row(cells) < y
    assert attrs == {INTRO_COLOUR}


def test_s_starts_a_game_with_all_stones_status_and_cursor(introduction):
    cells = start_game(introduction)
    for x, y, label in LABELS:
        assert introduction.row_text(y, cells)[x:x + len(label)] == label
    introduction.wait_for(lambda: cursor_at(introduction, 0, 0), timeout=20,
                          what="the cursor frame at the top-left stone")


# (key, cursor column and row after it): moves, then the wrap at both edges.
MOVES = [("right", 1, 0), ("down", 1, 1), ("left", 0, 1), ("up", 0, 0), ("left", 7, 0),
         ("up", 7, 7), ("right", 0, 7), ("down", 0, 0)]


def test_arrow_keys_move_the_cursor_frame(introduction):
    start_game(introduction)
    introduction.wait_for(lambda: cursor_at(introduction, 0, 0), timeout=20, what="the cursor")
    for key, column, row in MOVES:
        introduction.send_keys(key)
        introduction.wait_for(lambda: cursor_at(introduction, column, row), timeout=20,
                              what="the cursor at %d,%d after %s" % (column, row, key))


# The page's own cases, on the browser's machine of the cases above.
@pytest.mark.parametrize("booted", ["browser"], indirect=True)
def test_the_page_draws_the_stones_in_the_kernels_glyphs(introduction):
    p = introduction
    before = start_game(p)
    p.wait_for(lambda: cursor_at(p, 0, 0), timeout=20, what="the cursor")
    w, h, rgb = p.screendump()
    after = p.cells()
    assert (w, h) == (720, 400), "9 x 16 text cells"
    wrong = []
    for column in range(8):
        for row in range(8):
            kind = stone_at(after, column, row)
            assert kind is not None and kind == stone_at(before, column, row), (column, row)
            x0, y0 = 17 + 6 * column, 1 + 3 * row
            for i, code in enumerate(CELLS[kind]):
                x, y, rows = x0 + i % 4, y0 + i // 4, bitmap(code)
                for r in range(16):
                    for col in range(9):
                        # The adapter repeats the eighth pixel column in the ninth for these codes.
                        lit = rows[r] >> (7 - min(col, 7)) & 1
                        j = 3 * ((16 * y + r) * w + 9 * x + col)
                        want = PALETTE[STONE_COLOURS[kind]] if lit else PALETTE[0]
                        if not near(tuple(rgb[j:j + 3]), want):
                            wrong.append("code %d at %d,%d row %d column %d" % (code, x, y, r, col))
    assert not wrong, "%d pixels differ, first: %s" % (len(wrong), wrong[:5])


@pytest.mark.parametrize("booted", ["browser"], indirect=True)
def test_the_button_reboots_into_the_introduction(introduction):
    p = introduction
    start_game(p)
    p.click("#reboot")
    p.wait_for(lambda: board_drawn(p) is None, timeout=30, what="the reset")
    p.wait_for(lambda: introduction_row(p), timeout=120, what="the introduction again")
    assert title_row(p.cells()) is not None, "the boot screen above it"
