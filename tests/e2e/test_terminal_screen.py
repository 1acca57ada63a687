"""The game in the terminal as a player sees it, read back from a tmux pane with its
colours: the introduction, a board whose every stone shows its kind by colour and shape,
the cursor moved by an arrow key, the GAME OVER letters in their pixels, and a terminal
left as it was. The same screens drawn for each kind of terminal (24-bit, 256, 16 and no
colours; UTF-8 and ASCII) read as they do there. Also the terminal's keys as the machine's
key presses."""
import os
import re

import pytest

from test_boot_screen import PALETTE
from test_terminal import Pane
from tools.machines.machine import TEXT_BYTES, TEXT_MEMORY, Machine
from tools.machines.paths import BUILD, ROOT, image
from tools.machines.product import GAME_OVER, QUESTION, WELCOME, game_over_words
from tools.make import make_font
from tools.player import player
from tools.run import text_display

BLACK, BROWN, GREY, WHITE = 0, 6, 7, 15
# The stones as they read: the face and the heart cut out of a tile of their colour
# (drawn in reverse), the plain tiles solid.
SHAPES = {0: "╭••╮╰──╯", 1: "╭──╮█╲╱█"}
PLAIN = "████████"
# The same in ASCII, and the large letters' and the frame's half blocks.
ASCII = {"╭": "/", "╮": "\\", "╰": "\\", "╯": "/", "•": "o", "─": "-", "█": "#", "╲": "\\",
         "╱": "/", "▀": '"', "▄": "_", " ": " "}
SGR = re.compile(r"\x1b\[([0-9;]*)m")
# xterm's 256 colours: 16 + 36 r + 6 g + b from these six levels, then 24 greys. The
# terminal's colours are read back by this table and the adapter's own palette, not by
# the display's, so that a wrong colour there shows.
XTERM_LEVELS = (0, 95, 135, 175, 215, 255)
D = text_display
# The adapter's colour of each ANSI one (black, red, green, yellow, blue, magenta, cyan,
# white), the bright ones 8 further on.
FROM_ANSI = (0, 4, 2, 6, 1, 5, 3, 7)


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


def cells(pane, colours=True):
    """The pane as rows of (character, foreground, background) as the adapter's colours;
    None for the terminal's default colours, and without colours white on black, black on
    white in reverse. tmux writes only changes of colour, across lines too."""
    screen, fg, bg, reverse = [], None, None, False
    for line in pane.tmux("capture-pane", "-e", "-p", "-t", "t").split("\n"):
        row = []
        for i, part in enumerate(SGR.split(line)):
            if i % 2 == 0:
                ink = (fg, bg) if colours else (BLACK, WHITE) if reverse else (WHITE, BLACK)
                row += [(ch,) + ink for ch in part]
                continue
            codes = [int(c) for c in part.split(";") if c] or [0]
            while codes:
                code = codes.pop(0)
                if code == 0:
                    fg = bg = None
                    reverse = False
                elif code == 7:
                    reverse = True
                elif code in (38, 48):
                    value, used = colour(codes)
                    codes = codes[used:]
                    fg, bg = (value, bg) if code == 38 else (fg, value)
                elif 30 <= code <= 37 or 90 <= code <= 97:
                    fg = FROM_ANSI[code % 10] + (8 if code >= 90 else 0)
                elif 40 <= code <= 47 or 100 <= code <= 107:
                    bg = FROM_ANSI[code % 10] + (8 if code >= 100 else 0)
                elif code == 39:
                    fg = None
                elif code == 49:
                    bg = None
        screen.append(row + [(" ", None, None)] * (80 - len(row)))  # tmux trims blanks
    return screen


def text(screen, y):
    return "".join(ch for ch, _, _ in screen[y]) if y < len(screen) else ""


def drawn(chars, utf8):
    return chars if utf8 else "".join(ASCII[c] for c in chars)


def stone(screen, column, row, utf8=True, colours=True):
    """The kind a board cell's stone shows by its colour and shape, None for anything else.
    A solid cell is its colour on black, one with lines cut out black on its colour.
    Without colours the shape alone: a face 0, a heart 1, a plain tile 2."""
    x, y = 17 + 6 * column, 1 + 3 * row
    tile = [screen[y + i // 4][x + i % 4] for i in range(8)]
    shape = "".join(ch for ch, _, _ in tile)
    inks = {(fg, bg) if ch == drawn("█", utf8) else (bg, fg) for ch, fg, bg in tile}
    shapes = {k: drawn(v, utf8) for k, v in SHAPES.items()}
    plain = drawn(PLAIN, utf8)
    if len(inks) != 1 or shape not in list(shapes.values()) + [plain]:
        return None
    ink, ground = inks.pop()
    if not colours:
        return next((k for k, v in shapes.items() if v == shape), 2) if ink == WHITE else None
    kind = player.COLOURS.get(ink)
    if ground != BLACK or kind is None or shape != shapes.get(kind, plain):
        return None
    return kind


def board(pane, utf8=True, colours=True):
    screen = cells(pane, colours)
    if len(screen) < 25 or "Score:" not in text(screen, 3):
        return None
    kinds = [[stone(screen, c, r, utf8, colours) for c in range(8)] for r in range(8)]
    return kinds if all(k is not None for row in kinds for k in row) else None


def cursor_at(pane, column, row, utf8=True, colours=True):
    """The cursor's brown frame: its top edge of lower half blocks above the stone; without
    colours lit as the terminal's ink."""
    screen = cells(pane, colours)
    x, y = 17 + 6 * column, 1 + 3 * row
    frame = (drawn("▄", utf8), BROWN if colours else WHITE)
    return all(screen[y - 1][x + k][:2] == frame for k in range(-1, 5))


# The colours of a cell's upper and lower pixel by its character.
HALVES = {"▄": lambda fg, bg: (bg, fg), "▀": lambda fg, bg: (fg, bg),
          "█": lambda fg, bg: (fg, fg), " ": lambda fg, bg: (bg, bg)}


def big_letters(pane, x, y, count, utf8=True, colours=True):
    """The large letters' pixel rows 0..13, two a cell (the line below them takes the last
    cell row); white is ink. With a character that shows the white pixels alone, so that
    the letters read without their colours too."""
    unicode = {a: u for u, a in ASCII.items() if u in HALVES}
    screen = [[(ch if utf8 else unicode.get(ch, "?"), fg, bg) for ch, fg, bg in row]
              for row in cells(pane, colours)]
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


@pytest.mark.parametrize("colours", ["COLORTERM=truecolor", "TERM=xterm-256color"])
def test_the_game_reads_in_the_terminal_as_on_the_screen(colours):
    pane = Pane("cd %s && env -u DISPLAY -u COLORTERM LC_ALL=C.UTF-8 %s make -s -o all "
                "BUILD=%s run-nox; echo make status $?; sleep 60" % (ROOT, colours, BUILD))
    try:
        pane.wait_for(lambda: any(WELCOME in text(cells(pane), y)
                                  for y in range(25)), "the introduction")
        screen = cells(pane)
        intro = [y for y in range(25) if WELCOME in text(screen, y)][0]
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
        want = [font[ord(c)][:14] for c in GAME_OVER if c != " "]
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


@pytest.fixture(scope="module")
def screens():
    """Text memory of the introduction, a board with the cursor and GAME OVER."""
    with Machine(kernel=image("kernel.elf"), fast=True) as m:
        m.wait_for_text(QUESTION, timeout=60)
        intro = m.memory(TEXT_MEMORY, TEXT_BYTES)
        m.send_keys("s")
        # The frame's whole top edge: the machine may stop while the game draws it.
        framed = lambda cells: all(cells[16 + k] == (0xdc, BROWN) for k in range(6)) and all(
            cells[80 + 17 + 6 * c][0] != 32 for c in range(8))
        m.wait_for(lambda: "Score:" in m.row_text(3) and framed(m.cells()),
                   what="a board and the cursor's frame")
        board = m.memory(TEXT_MEMORY, TEXT_BYTES)
        m.send_keys("esc")
        m.wait_for(lambda: game_over_words(m.cells()), timeout=30, what="GAME OVER's words")
        return intro, board, m.memory(TEXT_MEMORY, TEXT_BYTES)


ANSI_16 = {str(c) for c in list(range(30, 38)) + list(range(40, 48)) + list(range(90, 98)) +
           list(range(100, 108))}


def kind(sgr):
    """The colours an SGR sequence's parameters ask for."""
    parameters = sgr.split(";")
    if parameters[:2] in (["38", "2"], ["48", "2"]):
        return D.TRUE_COLOUR
    if parameters[:2] in (["38", "5"], ["48", "5"]):
        return 256
    if set(parameters) <= ANSI_16:
        return 16
    return 0 if set(parameters) <= {"0", "7"} else None


# What the terminal says of itself, and what it gets.
@pytest.mark.parametrize("env, colours, utf8", [
    ("COLORTERM=truecolor TERM=xterm LANG=de_DE.UTF-8", D.TRUE_COLOUR, True),
    ("TERM=xterm-256color LANG=C.UTF-8", 256, True),
    ("TERM=linux LANG=C.UTF-8", 16, True),
    ("TERM=vt100 LANG=C.UTF-8", 0, True),
    ("TERM=xterm-256color LC_ALL=C LANG=de_DE.UTF-8", 256, False),
    ("TERM=vt100 LC_ALL=C", 0, False),
], ids=["truecolor", "xterm-256color", "linux", "vt100", "C-locale", "vt100-C-locale"])
def test_each_kind_of_terminal_gets_what_it_can_show(screens, tmp_path, env, colours, utf8):
    """Drawn in a tmux pane and read back: the introduction's words, a board whose stones
    read by kind (without colours by shape), the cursor's frame, GAME OVER in large letters."""
    env = dict(v.split("=") for v in env.split())
    assert (D.colours(env), D.utf8(env)) == (colours, utf8)
    screen = D.Screen(D.load(os.path.join(BUILD, "text_glyphs.json")), colours, utf8)
    shown = colours != 0
    pane = Pane("sleep 60")
    try:
        for name, memory in zip(("intro", "board", "over"), screens):
            frame = screen.draw(memory, None)
            screen.invalidate()
            assert utf8 or max(frame) < 0x80, "ASCII only"
            kinds = {kind(m) for m in SGR.findall(frame.decode())}
            assert kinds - {0} == ({colours} if colours else set()), kinds
            path = tmp_path / name
            path.write_bytes(b"\x1b[H\x1b[2J" + frame)
            pane.tmux("respawn-pane", "-k", "-t", "t", "cat %s; sleep 60" % path)
            if name == "intro":
                pane.wait_for(lambda: any(WELCOME in line for line in pane.lines()),
                              "the introduction")
            elif name == "board":
                kinds = pane.wait_for(lambda: board(pane, utf8, shown), "the stones")
                assert len({k for row in kinds for k in row}) >= (4 if shown else 3), kinds
                assert cursor_at(pane, 0, 0, utf8, shown), "the cursor's frame"
            else:
                font = make_font.glyphs()
                want = [font[ord(c)][:14] for c in GAME_OVER if c != " "]
                pane.wait_for(lambda: [g for g in big_letters(pane, 4, 8, 9, utf8, shown) or []
                                       if any(g)] == want, "GAME OVER in large letters")
    finally:
        pane.close()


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
