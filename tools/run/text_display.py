"""The machine's 80 x 25 text screen drawn in this terminal, and this terminal's keys
turned into the machine's, both by the table tools/make/text_glyphs.py makes from the kernel's
sources (the font, the stone glyphs and the German layout).

The screen is drawn with what the terminal says it can do: the colours of its terminfo entry
(none, 8 or 16, 256) or 24-bit ones where COLORTERM says so, and the glyphs' characters
where the locale's character set is UTF-8, an ASCII character for each glyph otherwise.

A cell is a character code and an attribute: foreground in bits 0..3, background in bits
4..7 (the kernel turns blinking off, so bit 7 is a bright background).
"""
import json
import os
import subprocess
import unicodedata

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
# The ANSI colour of each of the adapter's first eight, which are the same in another order
# (blue is the adapter's 1, ANSI's 4); the bright eight are ANSI's 90..97 and 100..107.
ANSI = (0, 4, 2, 6, 1, 5, 3, 7)
TRUE_COLOUR = 1 << 24
# Without UTF-8: the glyphs' characters as the ASCII ones nearest to their look. The large
# letters' half blocks become a full, an upper and a lower mark, the stones' lines slashes.
ASCII = {"█": "#", "▀": '"', "▄": "_", "▌": "[", "▐": "]", "▘": "'", "▝": "'", "▖": ".",
         "▗": ".", "░": ":", "▒": "%", "▓": "#", "╭": "/", "╮": "\\", "╰": "\\", "╯": "/",
         "╱": "/", "╲": "\\", "•": "o", "·": ".", "■": "#", "▲": "^", "▼": "v", "►": ">",
         "◄": "<", "→": ">", "←": "<", "↑": "^", "↓": "v", "☺": "o", "☻": "o", "♥": "v"}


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


def colours(env=os.environ):
    """How many colours the terminal has: 24-bit where COLORTERM says so, else what its
    terminfo entry says (tput colors), as 0, 16 (for 8 and 16) or 256; an unknown terminal
    gets none."""
    if env.get("COLORTERM", "").lower() in ("truecolor", "24bit"):
        return TRUE_COLOUR
    try:
        said = subprocess.run(["tput", "-T", env.get("TERM") or "dumb", "colors"],
                              capture_output=True, text=True).stdout
        count = int(said.strip() or -1)
    except (OSError, ValueError):
        count = -1
    return 256 if count >= 256 else 16 if count >= 8 else 0


def utf8(env=os.environ):
    """Whether the locale's character set is UTF-8: LC_ALL, else LC_CTYPE, else LANG."""
    name = next((env[k] for k in ("LC_ALL", "LC_CTYPE", "LANG") if env.get(k)), "C")
    return "utf8" in name.lower().replace("-", "")


def ascii(char):
    """The ASCII character nearest to a glyph's: its own, a table's, the line drawing's
    direction, the letter without its accent; else a ?."""
    if char < "\x80":
        return char
    if char in ASCII:
        return ASCII[char]
    name = unicodedata.name(char, "")
    if name.startswith("BOX DRAWING"):
        vertical = "VERTICAL" in name or "UP" in name or "DOWN" in name
        horizontal = "HORIZONTAL" in name or "LEFT" in name or "RIGHT" in name
        return "+" if vertical and horizontal else "|" if vertical else "-"
    plain = unicodedata.normalize("NFKD", char)[:1]
    return plain if " " <= plain < "\x7f" else "?"


def luminance(colour):
    r, g, b = PALETTE[colour]
    return 299 * r + 587 * g + 114 * b


def sgr(count, fg, bg):
    """The select-graphic-rendition parameters of a cell's colours. Without colours a cell
    whose ground is lighter than its ink is drawn in reverse, so that what is lit on the
    machine's screen is lit on the terminal's."""
    if count == TRUE_COLOUR:
        return "38;2;%d;%d;%d;48;2;%d;%d;%d" % (PALETTE[fg] + PALETTE[bg])
    if count == 256:
        return "38;5;%d;48;5;%d" % (colour_256(PALETTE[fg]), colour_256(PALETTE[bg]))
    if count == 16:
        return "%d;%d" % ((90 if fg >= 8 else 30) + ANSI[fg & 7],
                          (100 if bg >= 8 else 40) + ANSI[bg & 7])
    return "0;7" if luminance(bg) > luminance(fg) else "0"


class Screen:
    """What the terminal shows of the machine's screen; draw() returns the bytes that
    bring it up to a new state of text memory and cursor, changed cells only."""

    def __init__(self, table, colours, utf8):
        """colours: 0, 16, 256 or TRUE_COLOUR; utf8: the glyphs' characters, else ASCII."""
        self.text = (lambda c: c) if utf8 else ascii
        self.glyphs = [(self.text(c), bool(r)) for c, r in table["cells"]]
        self.styles = [[sgr(colours, fg, bg) for bg in range(16)] for fg in range(16)]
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
            char = self.text(char)
        return self.styles[fg][bg], char

    def draw(self, memory, cursor):
        """memory: the 4000 bytes at 0xb8000; cursor: (column, row), or None when hidden."""
        if memory == self.memory and cursor == self.cursor:
            return b""
        self.memory = memory
        out = []
        at = style = None
        for row in range(self.rows):
            for column in range(self.columns):
                i = row * COLUMNS + column
                cell = memory[2 * i], memory[2 * i + 1]
                if self.shown[i] == cell:
                    continue
                self.shown[i] = cell
                if at != i:
                    out.append("\x1b[%d;%dH" % (row + 1, column + 1))
                wanted, char = self.style(*cell)
                if wanted != style:
                    out.append("\x1b[%sm" % wanted)
                    style = wanted
                out.append(char)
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
