"""The page's icons and favicon, drawn from the kernel's own stones: four stones of the
board as the adapter shows them (the face, the heart and two plain tiles, 9 x 16 dots a
cell, the ninth column repeating the eighth) with the cursor frame around the first.

Usage: python3 -m tools.web.icons FOLDER
Writes icon-192.png, icon-512.png and favicon.ico there."""
import os
import struct
import sys
import zlib

from tools.make.text_glyphs import stone_glyphs

# The adapter's colours of the stones' kinds (yellow, light red, light cyan, light blue)
# and of the cursor frame (brown), on black.
COLOURS = {14: (255, 255, 85), 12: (255, 85, 85), 11: (85, 255, 255), 9: (85, 85, 255),
           6: (170, 85, 0), 0: (0, 0, 0)}
# Codes of a stone's eight cells, top row then bottom row: the face, the heart, a tile.
FACE, HEART = list(range(192, 200)), list(range(200, 208))
TILE = [208, 219, 219, 209, 210, 219, 219, 211]
# The video BIOS's blocks: full, lower nine scan lines, upper seven.
BLOCKS = {219: [0xFF] * 16, 220: [0] * 7 + [0xFF] * 9, 223: [0xFF] * 7 + [0] * 9, 0: [0] * 16}
# Text cells of the drawing: 11 columns, 6 rows; stones 6 columns and 3 rows apart.
COLUMNS, ROWS = 11, 6
SIDE = 112  # the drawing, 99 x 96 dots, centred on a square


def cells():
    """(character, colour) of each text cell of the drawing, row by row."""
    grid = [[(0, 0)] * COLUMNS for _ in range(ROWS)]
    for (x, y), codes, colour in (((1, 1), FACE, 14), ((7, 1), HEART, 12),
                                  ((1, 4), TILE, 11), ((7, 4), TILE, 9)):
        for i, code in enumerate(codes):
            grid[y + i // 4][x + i % 4] = (code, colour)
    for k in range(6):
        grid[0][k], grid[3][k] = (220, 6), (223, 6)
    for y in (1, 2):
        grid[y][0] = grid[y][5] = (219, 6)
    return grid


def drawing():
    """SIDE x SIDE rows of (r, g, b) dots."""
    glyphs = {**BLOCKS, **stone_glyphs()}
    left, top = (SIDE - 9 * COLUMNS) // 2, (SIDE - 16 * ROWS) // 2
    dots = [[COLOURS[0]] * SIDE for _ in range(SIDE)]
    for cy, row in enumerate(cells()):
        for cx, (code, colour) in enumerate(row):
            for line, bits in enumerate(glyphs[code]):
                for dot in range(9):
                    # All of these codes are line graphics: the ninth dot repeats the eighth.
                    on = bits >> (7 - min(dot, 7)) & 1
                    dots[top + 16 * cy + line][left + 9 * cx + dot] = COLOURS[colour if on else 0]
    return dots


def scaled(dots, size):
    """The drawing on a square of size dots: each dot a block of whole dots where two or
    more fit, else the nearest dot; smaller than the drawing, the mean of the dots."""
    if size < SIDE:
        return [[tuple(sum(dots[y][x][c] for y in rows(j, size) for x in rows(i, size)) //
                       len(rows(j, size)) // len(rows(i, size)) for c in range(3))
                 for i in range(size)] for j in range(size)]
    factor = size / SIDE
    if factor >= 2:
        factor = int(factor)
    inner = int(SIDE * factor)
    offset = (size - inner) // 2
    out = [[COLOURS[0]] * size for _ in range(size)]
    for y in range(inner):
        source = dots[int(y / factor)]
        out[offset + y][offset:offset + inner] = [source[int(x / factor)] for x in range(inner)]
    return out


def rows(i, size):
    """The drawing's dots that dot i of a smaller square covers, along one side."""
    return range(i * SIDE // size, (i + 1) * SIDE // size)


def png(dots):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + \
            struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(v for dot in row for v in dot) for row in dots)
    header = struct.pack(">IIBBBBB", len(dots[0]), len(dots), 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + \
        chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(image, size):
    """An icon file holding one PNG image, as browsers and systems read it."""
    return struct.pack("<HHH", 0, 1, 1) + \
        struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), 22) + image


def main():
    folder = sys.argv[1]
    dots = drawing()
    for size in (192, 512):
        with open(os.path.join(folder, "icon-%d.png" % size), "wb") as f:
            f.write(png(scaled(dots, size)))
    with open(os.path.join(folder, "favicon.ico"), "wb") as f:
        f.write(ico(png(scaled(dots, 48)), 48))


if __name__ == "__main__":
    main()
