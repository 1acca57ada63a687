"""gdb command `screen`: the machine's text screen as text, read from the text memory at
0xb8000 (80 x 25 cells of character and attribute; paging is off, so the address is
physical). `screen colour` draws each cell in its attribute's colours with terminal
escapes. A frame goes round it where the terminal is wide enough (gdb's width), or where
the output goes elsewhere; none in an 80-column terminal. Load it with
`gdb -x tools/run/gdb_screen.py`; make debug and make gdb do.

The characters are code page 437, the adapter's own; while the font planes are open
(during the font replacement) the text memory reads 0xFF everywhere.
"""
import codecs
import locale
import os

import gdb

COLUMNS, ROWS = 80, 25
TEXT = 0xB8000
# Code page 437 draws pictures for the control codes as well.
LOW = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
# Attribute colour (blue is 1, red 4) to the terminal's (red 1, blue 4).
ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def character(code):
    if code < 32:
        return LOW[code]
    return "⌂" if code == 127 else bytes([code]).decode("cp437")


def printable(text):
    """Keeps what the terminal's encoding can show; '?' for the rest."""
    encoding = locale.getpreferredencoding(False)
    try:
        codecs.lookup(encoding)
    except LookupError:
        encoding = "ascii"
    return text.encode(encoding, "replace").decode(encoding)


def sgr(attribute):
    fg, bg = attribute & 15, attribute >> 4
    return "\x1b[%d;%dm" % ((90 if fg > 7 else 30) + ANSI[fg & 7],
                            (100 if bg > 7 else 40) + ANSI[bg & 7])


class Screen(gdb.Command):
    """Print the text screen (80 x 25 cells at 0xb8000) as text.
Usage: screen [colour]"""

    def __init__(self):
        super().__init__("screen", gdb.COMMAND_DATA)

    def invoke(self, argument, from_tty):
        raw = bytes(gdb.selected_inferior().read_memory(TEXT, 2 * COLUMNS * ROWS))
        colour = argument.strip() in ("colour", "color")
        width = gdb.parameter("width")  # None where unlimited
        side = "|" if not os.isatty(1) or width is None or width >= COLUMNS + 2 else ""
        edge = ["+" + "-" * COLUMNS + "+"] if side else []
        lines = list(edge)
        for y in range(ROWS):
            cells = raw[2 * COLUMNS * y:2 * COLUMNS * (y + 1)]
            if colour:
                row = "".join(sgr(cells[i + 1]) + character(cells[i])
                              for i in range(0, len(cells), 2)) + "\x1b[0m"
            else:
                row = "".join(character(c) for c in cells[0::2])
            lines.append(side + row + side)
        lines += edge
        # The screen is one picture: gdb's pager would stop it after `height` lines.
        paging = gdb.parameter("pagination")
        gdb.execute("set pagination off")
        try:
            gdb.write(printable("\n".join(lines) + "\n"))
        finally:
            if paging:
                gdb.execute("set pagination on")


Screen()
