"""The machine's 80 x 25 text screen drawn in this terminal, and this terminal's keys
turned into the machine's, both by the table tools/make/text_glyphs.py makes from the kernel's
sources (the font, the stone glyphs and the German layout).

A cell is a character code and an attribute: foreground in bits 0..3, background in bits
4..7 (the kernel turns blinking off, so bit 7 is a bright background).
"""
import json
import os

from tools.make import text_glyphs

COLUMNS, ROWS = 80, 25
CELLS = COLUMNS * ROWS
# The adapter's 16 colours.
PALETTE = [(0, 0, 0), (0, 0, 0xaa), (0, 0xaa, 0), (0, 0xaa, 0xaa), (0xaa, 0, 0),
           (0xaa, 0, 0xaa), (0xaa, 0x55, 0), (0xaa, 0xaa, 0xaa), (0x55, 0x55, 0x55),
           (0x55, 0x55, 0xff), (0x55, 0xff, 0x55), (0x55, 0xff, 0xff), (0xff, 0x55, 0x55),
           (0xff, 0x55, 0xff), (0xff, 0xff, 0x55), (0xff, 0xff, 0xff)]
CUBE = (0, 95, 135, 175, 215, 255)
LOWER_HALF = 220


def load(path):
    """The table built with the image, or one made now from the sources where none is."""
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except OSError:
        return text_glyphs.table()


def colour_256(rgb):
    """The nearest of the 256-colour palette's cube and greys, which terminals do not
    retheme as they do the first 16."""
    choices = [(16 + 36 * r + 6 * g + b, (CUBE[r], CUBE[g], CUBE[b]))
               for r in range(6) for g in range(6) for b in range(6)]
    choices += [(232 + i, (8 + 10 * i,) * 3) for i in range(24)]
    return min(choices, key=lambda c: sum((p - q) ** 2 for p, q in zip(c[1], rgb)))[0]


def true_colour(env=os.environ):
    return env.get("COLORTERM", "").lower() in ("truecolor", "24bit")


class Screen:
    """What the terminal shows of the machine's screen; draw() returns the bytes that
    bring it up to a new state of text memory and cursor, changed cells only."""

    def __init__(self, table, truecolor):
        self.glyphs = [(c, bool(r)) for c, r in table["cells"]]
        if truecolor:
            self.colours = ["2;%d;%d;%d" % rgb for rgb in PALETTE]
        else:
            self.colours = ["5;%d" % colour_256(rgb) for rgb in PALETTE]
        self.shown = [None] * CELLS
        self.cursor = None
        self.memory = None
        self.columns, self.rows = COLUMNS, ROWS

    def resize(self, columns, rows):
        """The part of the screen the terminal can show; everything is drawn again."""
        self.columns, self.rows = min(columns, COLUMNS), min(rows, ROWS)
        self.invalidate()

    def invalidate(self, row=None):
        for i in range(CELLS) if row is None else range(row * COLUMNS, (row + 1) * COLUMNS):
            self.shown[i] = None
        self.memory = None
        if row is None:
            self.cursor = None

    def style(self, code, attribute):
        char, reverse = self.glyphs[code]
        fg, bg = attribute & 15, attribute >> 4
        if reverse:
            fg, bg = bg, fg
        if code == LOWER_HALF and not reverse:
            char, fg, bg = pixels(bg, fg)
        return "\x1b[38;%s;48;%sm%s" % (self.colours[fg], self.colours[bg], char)

    def draw(self, memory, cursor):
        """memory: the 4000 bytes at 0xb8000; cursor: (column, row), or None when hidden."""
        if memory == self.memory and cursor == self.cursor:
            return b""
        self.memory = memory
        out = []
        at = None
        for row in range(self.rows):
            for column in range(self.columns):
                i = row * COLUMNS + column
                cell = memory[2 * i], memory[2 * i + 1]
                if self.shown[i] == cell:
                    continue
                self.shown[i] = cell
                if at != i:
                    out.append("\x1b[%d;%dH" % (row + 1, column + 1))
                out.append(self.style(*cell))
                at = i + 1
        if cursor and not (cursor[0] < self.columns and cursor[1] < self.rows):
            cursor = None
        if out or cursor != self.cursor:
            if cursor:
                out.append("\x1b[%d;%dH\x1b[?25h" % (cursor[1] + 1, cursor[0] + 1))
            else:
                out.append("\x1b[?25l")
            self.cursor = cursor
        if out:
            out.append("\x1b[0m")
        return "".join(out).encode()


def pixels(upper, lower):
    """The kernel draws large letters and pictures two pixels a cell, as a lower half block
    on the upper pixel's colour. The same cell drawn with the light colours (grey and the
    bright ones) as ink, so that the letters read in the characters too: (char, fg, bg)."""
    ink = lambda colour: colour >= 7
    if upper == lower:
        return ("█", upper, upper) if ink(upper) else (" ", upper, upper)
    if ink(upper) and not ink(lower):
        return "▀", upper, lower
    return "▄", lower, upper


# Set-1 make codes of the keys without characters; those above 0x80 carry the E0 prefix,
# as QEMU numbers keys.
ESC, BACKSPACE, TAB, ENTER, CTRL, SHIFT, ALT, ALTGR = 1, 14, 15, 28, 29, 42, 56, 0xb8
UP, DOWN, LEFT, RIGHT = 0xc8, 0xd0, 0xcb, 0xcd
HOME, END, INSERT, DELETE, PAGE_UP, PAGE_DOWN = 0xc7, 0xcf, 0xd2, 0xd3, 0xc9, 0xd1
FUNCTION = [59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 87, 88]
MODIFIERS = {"": [], "shift": [SHIFT], "altgr": [ALTGR]}
# The terminal's escape sequences (xterm's, with the VT220 and rxvt forms of the same).
SEQUENCES = {"[A": [UP], "[B": [DOWN], "[C": [RIGHT], "[D": [LEFT], "OA": [UP],
             "OB": [DOWN], "OC": [RIGHT], "OD": [LEFT], "[H": [HOME], "[F": [END],
             "OH": [HOME], "OF": [END], "[1~": [HOME], "[7~": [HOME], "[4~": [END],
             "[8~": [END], "[2~": [INSERT], "[3~": [DELETE], "[5~": [PAGE_UP],
             "[6~": [PAGE_DOWN], "[Z": [SHIFT, TAB],
             "OP": [FUNCTION[0]], "OQ": [FUNCTION[1]], "OR": [FUNCTION[2]],
             "OS": [FUNCTION[3]]}
for number, key in zip((11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24), FUNCTION):
    SEQUENCES["[%d~" % number] = [key]
CONTROLS = {"\r": [ENTER], "\n": [ENTER], "\t": [TAB], "\x7f": [BACKSPACE],
            "\x08": [BACKSPACE], "\x1b": [ESC]}


class Keys:
    """Bytes from the terminal in, chords out: lists of key numbers pressed in order and
    released in reverse. A sequence cut by the read waits for its rest."""

    def __init__(self, table):
        self.keys = {c: MODIFIERS[shift] + [code] for c, (code, shift) in table["keys"].items()}
        self.pending = b""

    def char(self, c):
        if c in CONTROLS:
            return CONTROLS[c]
        if c < " ":
            letter = self.keys.get(chr(ord(c) + 96))
            return [CTRL] + letter[-1:] if letter else None
        return self.keys.get(c)

    def feed(self, data):
        """The chords of the bytes read; a cut sequence waits for the next read, but a lone
        Esc at the end is the key Esc (a read ends where the terminal paused)."""
        data = self.pending + data
        self.pending = b""
        chords, i = [], 0
        while i < len(data):
            if data[i] == 0x1b and i + 1 < len(data):
                chord, length = self.escape(data[i + 1:])
                if length == 0:
                    self.pending = data[i:]
                    break
                if chord:
                    chords.append(chord)
                i += 1 + length
                continue
            length = utf8_length(data[i])
            if i + length > len(data):
                self.pending = data[i:]
                break
            chord = self.char(data[i:i + length].decode("utf-8", "replace"))
            if chord:
                chords.append(chord)
            i += length
        if self.pending == b"\x1b":
            self.pending = b""
            chords.append([ESC])
        return chords

    def escape(self, rest):
        """(chord or None, bytes used after the Esc); 0 bytes used: the sequence is cut."""
        if rest[:1] in (b"[", b"O"):
            for j in range(1, min(len(rest), 8)):
                if 0x40 <= rest[j] <= 0x7e:
                    return SEQUENCES.get(rest[:j + 1].decode("ascii", "replace")), j + 1
            return (None, 0) if len(rest) < 8 else (None, len(rest))
        length = utf8_length(rest[0])
        if length > len(rest):
            return None, 0
        chord = self.char(rest[:length].decode("utf-8", "replace"))
        return ([ALT] + chord if chord else None), length


def utf8_length(first):
    return 1 if first < 0xc0 else 2 if first < 0xe0 else 3 if first < 0xf0 else 4
