"""The game in the terminal as a player sees it, read back from a tmux pane with its
colours: the introduction, a board whose every stone shows its kind by colour and shape,
the cursor moved by an arrow key, the GAME OVER letters in their pixels, and a terminal
left as it was. Also the terminal's keys as the machine's key presses."""
import re

import pytest

from test_boot_screen import PALETTE
from test_terminal import Pane
from tools.machines.paths import BUILD, ROOT
from tools.make import make_font
from tools.player import player
from tools.run import text_display

BLACK, BROWN, GREY, WHITE = 0, 6, 7, 15
# The stones as they read: the face and the heart cut out of a tile of their colour
# (drawn in reverse), the plain tiles solid.
SHAPES = {0: "╭••╮╰──╯", 1: "╭──╮█╲╱█"}
PLAIN = "████████"
SGR = re.compile(r"\x1b\[([0-9;]*)m")
# xterm's 256 colours: 16 + 36 r + 6 g + b from these six levels, then 24 greys. The
# terminal's colours are read back by this table and the adapter's own palette, not by
# the display's, so that a wrong colour there shows.
XTERM_LEVELS = (0, 95, 135, 175, 215, 255)


def xterm_256(n):
    if n >= 232:
        return (8 + 10 * (n - 232),) * 3
    n -= 16
    return tuple(XTERM_LEVELS[v] for v in (n // 36, n // 6 % 6, n % 6))


def adapter_colour(rgb):
    return min(range(16), key=lambda i: sum((p - q) ** 2 for p, q in
                                            zip(PALETTE[i], rgb)))


def colour(codes):
    """The adapter's colour nearest to an SGR colour, from its parameters after 38 or 48;
    the parameters it used."""
    if codes[0] == 2:
        return adapter_colour(codes[1:4]), 4
    return adapter_colour(xterm_256(codes[1])), 2


def cells(pane):
    """The pane as rows of (character, foreground, background) as the adapter's colours;
    None for the
    terminal's default colours. tmux writes only changes of colour, across lines too."""
    screen, fg, bg = [], None, None
    for line in pane.tmux("capture-pane", "-e", "-p", "-t", "t").split("\n"):
        row = []
        for i, part in enumerate(SGR.split(line)):
            if i % 2 == 0:
                row += [(ch, fg, bg) for ch in part]
                continue
            codes = [int(c) for c in part.split(";") if c] or [0]
            while codes:
                code = codes.pop(0)
                if code == 0:
                    fg = bg = None
                elif code in (38, 48):
                    value, used = colour(codes)
                    codes = codes[used:]
                    fg, bg = (value, bg) if code == 38 else (fg, value)
                elif code == 39:
                    fg = None
                elif code == 49:
                    bg = None
        screen.append(row + [(" ", None, None)] * (80 - len(row)))  # tmux trims blanks
    return screen


def text(screen, y):
    return "".join(ch for ch, _, _ in screen[y]) if y < len(screen) else ""


def stone(screen, column, row):
    """The kind a board cell's stone shows by its colour and shape, None for anything else.
    A solid cell is its colour on black, one with lines cut out black on its colour."""
    x, y = 17 + 6 * column, 1 + 3 * row
    tile = [screen[y + i // 4][x + i % 4] for i in range(8)]
    shape = "".join(ch for ch, _, _ in tile)
    inks = {(fg, bg) if ch == "█" else (bg, fg) for ch, fg, bg in tile}
    if len(inks) != 1 or shape not in list(SHAPES.values()) + [PLAIN]:
        return None
    ink, ground = inks.pop()
    kind = player.COLOURS.get(ink)
    if ground != BLACK or kind is None or shape != SHAPES.get(kind, PLAIN):
        return None
    return kind


def board(pane):
    screen = cells(pane)
    if len(screen) < 25 or "Score:" not in text(screen, 3):
        return None
    kinds = [[stone(screen, c, r) for c in range(8)] for r in range(8)]
    return kinds if all(k is not None for row in kinds for k in row) else None


def cursor_at(pane, column, row):
    """The cursor's brown frame: its top edge of lower half blocks above the stone."""
    screen = cells(pane)
    x, y = 17 + 6 * column, 1 + 3 * row
    return all(screen[y - 1][x + k][:2] == ("▄", BROWN) for k in range(-1, 5))


# The colours of a cell's upper and lower pixel by its character.
HALVES = {"▄": lambda fg, bg: (bg, fg), "▀": lambda fg, bg: (fg, bg),
          "█": lambda fg, bg: (fg, fg), " ": lambda fg, bg: (bg, bg)}


def big_letters(pane, x, y, count):
    """The large letters' pixel rows 0..13, two a cell (the line below them takes the last
    cell row); white is ink. With a character that shows the white pixels alone, so that
    the letters read without their colours too."""
    screen = cells(pane)
    letters = []
    for n in range(count):
        rows = []
        for j in range(7):
            upper = lower = 0
            for k in range(8):
                ch, fg, bg = screen[y + j][x + 8 * n + k]
                if ch not in HALVES:
                    return None
                top, bottom = HALVES[ch](fg, bg)
                want = {(True, True): "█", (True, False): "▀", (False, True): "▄"}
                if want.get((top == WHITE, bottom == WHITE), " ") != ch:
                    return None
                upper = upper << 1 | (top == WHITE)
                lower = lower << 1 | (bottom == WHITE)
            rows += [upper, lower]
        letters.append(rows)
    return letters


@pytest.mark.parametrize("colours", ["truecolor", ""])
def test_the_game_reads_in_the_terminal_as_on_the_screen(colours):
    pane = Pane("cd %s && env -u DISPLAY COLORTERM=%s make -s -o all BUILD=%s run-nox; "
                "echo make status $?; sleep 60" % (ROOT, colours, BUILD))
    try:
        pane.wait_for(lambda: any("Willkommen zu Rowbreaker" in text(cells(pane), y)
                                  for y in range(25)), "the introduction")
        screen = cells(pane)
        intro = [y for y in range(25) if "Willkommen zu Rowbreaker" in text(screen, y)][0]
        assert text(screen, intro - 3).startswith("SmallThreadedObjectKernelExperiment")
        assert {fg for ch, fg, _ in screen[intro] if ch != " "} == {GREY}, "grey as in the window"
        assert "Ctrl-A x quits" in text(screen, 25)

        pane.type("s")
        kinds = pane.wait_for(lambda: board(pane), "a board of stones named by kind")
        assert len({k for row in kinds for k in row}) >= 4, kinds
        assert cursor_at(pane, 0, 0)
        pane.type("Right")
        pane.wait_for(lambda: cursor_at(pane, 1, 0), "the cursor moved by the arrow key")

        pane.type("Escape")
        font = make_font.glyphs()
        want = [font[ord(c)][:14] for c in "GAME OVER" if c != " "]
        pane.wait_for(lambda: [g for g in big_letters(pane, 4, 8, 9) or [] if any(g)] == want,
                      "GAME OVER in large letters")

        pane.type("C-a", "x")
        # The shell goes on, so the terminal's modes are still those make left.
        pane.wait_for(lambda: any("make status" in line for line in pane.lines()), "make to end")
        said = "\n".join(pane.lines())
        assert "QEMU ended (status 0)" in said and "make status 0" in said, said
        state = pane.tmux("display-message", "-p", "-t", "t", "#{alternate_on} #{cursor_flag}")
        assert state.split() == ["0", "1"], "the main screen again, the cursor shown"
    finally:
        pane.close()


D = text_display
KEYS = D.Keys(D.load("%s/text_glyphs.json" % BUILD))


@pytest.mark.parametrize("typed, chords", [
    (b"y", [[44]]), (b"z", [[21]]), (b"Z", [[D.SHIFT, 21]]),  # the German layout
    ("ä#".encode(), [[40], [43]]), (b"@", [[D.ALTGR, 16]]), (b"?", [[D.SHIFT, 12]]),
    (b"\r \x7f\t", [[D.ENTER], [57], [D.BACKSPACE], [D.TAB]]),
    (b"\x03", [[D.CTRL, 46]]), (b"\x1bx", [[D.ALT, 45]]),
    (b"\x1b[A\x1bOB\x1b[C\x1b[D", [[D.UP], [D.DOWN], [D.RIGHT], [D.LEFT]]),
    (b"\x1b[3~\x1b[15~\x1bOP", [[D.DELETE], [63], [59]]),
    (b"\x1b", [[D.ESC]]),
])
def test_terminal_keys_become_key_presses(typed, chords):
    assert KEYS.feed(typed) == chords


def test_a_sequence_cut_by_a_read_waits_for_its_rest():
    keys = D.Keys(D.load("%s/text_glyphs.json" % BUILD))
    assert keys.feed(b"a\x1b[") == [[30]]
    assert keys.feed(b"A" + "ü".encode()[:1]) == [[D.UP]]
    assert keys.feed("ü".encode()[1:]) == [[26]]
