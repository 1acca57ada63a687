"""The terminal's table of the kernel's text screen, made from the kernel's own sources:
for each character code the Unicode character that shows its glyph, and for each character
the German layout types the key (set-1 make code) and the shift that type it.

Usage: python3 -m tools.make.text_glyphs OUTPUT.json
Codes the kernel's font does not touch keep their code page 437 forms. A glyph of
tools/make/font.txt named by its character is that character; one named by its code keeps the
code page 437 form. Each stone glyph of game/stone_glyphs.cc becomes the block element or
the light line drawing nearest to it (a dot for a part that does not run on): drawn in the
cell's colour where the glyph is mostly ink, in reverse where it is ink with lines cut out
(the faces and hearts).
"""
import json
import math
import os
import re
import sys

from tools.make import make_font

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
STONES = os.path.join(ROOT, "game", "stone_glyphs.cc")
KEYBOARD = os.path.join(ROOT, "machine", "kbd_tables.cc")
FIRST_STONE = 192
W, H = 8, 16
# Code page 437's pictures for the control codes, and the house of 127.
LOW = (" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼")
# The shift each of kbd_tables.cc's tables stands for.
LAYERS = (("plain_table", ""), ("shifted_table", "shift"), ("altgr_table", "altgr"))


def cp437(code):
    if code < 32:
        return LOW[code]
    if code == 127:
        return "⌂"
    if code == 255:
        return " "  # no-break space: a plain one draws the same and keeps widths simple
    return bytes([code]).decode("cp437")


def stone_glyphs(path=STONES):
    rows = [line for line in open(path, encoding="ascii") if line.strip().startswith("{'")]
    return {FIRST_STONE + i: [int(b, 16) for b in re.findall(r"'\\x([0-9A-Fa-f]{2})'", line)]
            for i, line in enumerate(rows)}


def bitmap(inside):
    return frozenset((x, y) for y in range(H) for x in range(W) if inside(x + 0.5, y + 0.5))


def arc(cx, cy, rx=4, ry=8):
    return bitmap(lambda x, y: abs(math.hypot((x - cx) / rx, (y - cy) / ry) - 1) * rx <= 0.75)


def line(x0, y0, x1, y1):
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0, min(1, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - x0 - t * dx, y - y0 - t * dy) <= 0.75
    return bitmap(inside)


BLOCKS = {" ": bitmap(lambda x, y: False), "█": bitmap(lambda x, y: True),
          "▀": bitmap(lambda x, y: y < 8), "▄": bitmap(lambda x, y: y >= 8),
          "▌": bitmap(lambda x, y: x < 4), "▐": bitmap(lambda x, y: x >= 4),
          "▘": bitmap(lambda x, y: x < 4 and y < 8), "▝": bitmap(lambda x, y: x >= 4 and y < 8),
          "▖": bitmap(lambda x, y: x < 4 and y >= 8), "▗": bitmap(lambda x, y: x >= 4 and y >= 8)}
LINES = {"─": bitmap(lambda x, y: abs(y - 8) <= 1), "│": bitmap(lambda x, y: abs(x - 4) <= 1),
         "╭": arc(8, 16), "╮": arc(0, 16), "╰": arc(8, 0), "╯": arc(0, 0),
         "╱": line(8, 0, 0, 16), "╲": line(0, 0, 8, 16)}


def pixels(rows, ink=True):
    return frozenset((x, y) for y in range(H) for x in range(W)
                     if bool(rows[y] >> (7 - x) & 1) == ink)


def rounding(cut):
    """The cut-out less the two or three pixels that round a tile's corner: no line."""
    corners = {(cx + dx * sx, cy + dy * sy) for cx, sx in ((0, 1), (W - 1, -1))
               for cy, sy in ((0, 1), (H - 1, -1)) for dx in range(3) for dy in range(3)
               if dx + dy <= 2}
    return cut - corners


def enclosed(cut):
    """Whether a part of the cut-out touches one edge of the cell at most: a dot, an eye,
    where a line runs on into the next cell."""
    left = set(cut)
    while left:
        part, todo = set(), [left.pop()]
        while todo:
            x, y = todo.pop()
            part.add((x, y))
            for n in ((x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                if n in left:
                    left.remove(n)
                    todo.append(n)
        edges = {e for x, y in part for e, on in (("left", x == 0), ("right", x == W - 1),
                                                  ("top", y == 0), ("bottom", y == H - 1)) if on}
        if len(edges) <= 1:
            return True
    return False


def distance(a, b):
    """Mean distance from each pixel of one drawing to the nearest of the other, both
    ways: small for lines that run alike a pixel apart, where counting pixels is not."""
    if not a or not b:
        return 0.0 if a == b else 3.0 * len(a or b) / W

    def mean(p, q):
        return sum(min(math.hypot(x - u, y - v) for u, v in q) for x, y in p) / len(p)
    return mean(a, b) + mean(b, a)


def nearest(rows):
    """(character, reverse) for a stone glyph."""
    ink = pixels(rows)
    cut = rounding(pixels(rows, ink=False))
    if len(ink) >= len(cut) and enclosed(cut):
        return "•", True
    if len(ink) >= len(cut):
        choices = [(distance(cut, b), c, True) for c, b in LINES.items()] + [
            (distance(cut, BLOCKS[" "]), "█", False)]
    else:
        choices = [(distance(ink, b), c, False) for c, b in BLOCKS.items()]
    return min(choices)[1:]


def cells(font, stones):
    table = [[cp437(code), False] for code in range(256)]
    for code in font:
        if code < 127:
            table[code][0] = chr(code)
    for code, rows in stones.items():
        table[code] = list(nearest(rows))
    return table


def keys(path=KEYBOARD):
    """{character: [make code, shift]}; the first table that has the character wins."""
    source = open(path, encoding="ascii").read()
    found = {}
    for name, shift in LAYERS:
        body = re.search(name + r"\[table_size\] = \{(.*?)\};", source, re.S).group(1)
        for code, entry in enumerate(re.findall(r"'(?:\\.|[^'])'|0x[0-9a-f]+|\d+", body)):
            value = int(entry, 0) if entry[0] != "'" else ord(entry[1:-1].encode().decode(
                "unicode_escape"))
            if value >= 32:
                found.setdefault(cp437(value), [code, shift])
    return found


def table():
    return {"cells": cells(make_font.glyphs(), stone_glyphs()), "keys": keys()}


def main():
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        json.dump(table(), f, ensure_ascii=False)


if __name__ == "__main__":
    main()
