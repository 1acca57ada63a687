"""The seven stones and the cursor frames in a screendump: test-stone_sheet draws each kind
in the top board row inside a brown, blue or green frame and stops; every pixel of the
stones' 9 x 16 cells must be its glyph in the stone's colour on black (the adapter repeats
the eighth pixel column in the ninth for these codes), and the frames must be the half and
full blocks in their colours."""
from tools.machines.machine import held_sheet
from tools.machines.pictures import near

# The stones' own glyphs, one byte per scan line, bit 7 the leftmost pixel.
GLYPHS = {
    192: "3F 7F FF FF FF FF FE FD FB FB F7 F7 EF EF EF EF",
    193: "FF FF FF F0 CF 3F FF FF FF FF BF 1F BF FF FF FE",
    194: "FF FF FF 0F F3 FC FF FF FF FF FD F8 FD FF FF 7F",
    195: "FC FE FF FF FF FF 7F BF DF DF EF EF F7 F7 F7 F7",
    196: "EF EF F7 F7 FB FB FD FE FF FF FF FF FF FF 7F 3F",
    197: "FF FF FF 7F BF CF F0 FF 3F CF F0 FF FF FF FF FF",
    198: "FF FF FF FE FD F3 0F FF FC F3 0F FF FF FF FF FF",
    199: "F7 F7 EF EF DF DF BF 7F FF FF FF FF FF FF FE FC",
    200: "3F 7F FF FF FF FF FE FC F8 F1 E3 E3 E3 E3 E3 F1",
    201: "FF FF FF FF FF FF 0F 07 E3 F1 F8 FC FF FF FF FF",
    202: "FF FF FF FF FF FF F0 E0 C3 8F 1F 3F FF FF FF FF",
    203: "FC FE FF FF FF FF 7F 3F 1F 8F C7 C7 C7 C7 C7 8F",
    204: "F8 FC FE FF FF FF FF FF FF FF FF FF FF FF 7F 3F",
    205: "FF 7F 3F 1F 8F C7 E3 F1 F8 FC FE FF FF FF FF FF",
    206: "FF FE FC F8 F1 E3 C7 8F 1F 3F 7F FF FF FF FF FF",
    207: "1F 3F 7F FF FF FF FF FF FF FF FF FF FF FF FE FC",
    208: "3F 7F FF FF FF FF FF FF FF FF FF FF FF FF FF FF",
    209: "FC FE FF FF FF FF FF FF FF FF FF FF FF FF FF FF",
    210: "FF FF FF FF FF FF FF FF FF FF FF FF FF FF 7F 3F",
    211: "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FE FC",
}
# Cells of each kind, top row then bottom row; kinds 2 to 6 are plain tiles.
CELLS = [[192, 193, 194, 195, 196, 197, 198, 199], [200, 201, 202, 203, 204, 205, 206, 207]] + \
    [[208, 219, 219, 209, 210, 219, 219, 211]] * 5
PALETTE = {0: (0, 0, 0), 1: (0, 0, 170), 2: (0, 170, 0), 6: (170, 85, 0), 9: (85, 85, 255),
           10: (85, 255, 85), 11: (85, 255, 255), 12: (255, 85, 85), 13: (255, 85, 255),
           14: (255, 255, 85), 15: (255, 255, 255)}
STONE_COLOURS = [14, 12, 11, 15, 9, 10, 13]
FRAME_COLOURS = [6, 1, 2, 6, 1, 2, 6]
# The adapter's own blocks as QEMU's video BIOS shapes them: 219 full, 220 the lower nine
# scan lines, 223 the upper seven.
BLOCKS = {219: [0xFF] * 16, 220: [0] * 7 + [0xFF] * 9, 223: [0xFF] * 7 + [0] * 9}


def bitmap(code):
    if code in BLOCKS:
        return BLOCKS[code]
    return [int(b, 16) for b in GLYPHS[code].split()]


def test_every_stone_and_frame_on_the_screen():
    cells, (w, h, rgb) = held_sheet("test-stone_sheet.elf", "stone-sheet", "stone sheet shown")
    assert (w, h) == (720, 400), "9 x 16 text cells"
    expected = {}  # (x, y) -> (code, colour)
    for kind in range(7):
        x0 = 17 + 6 * kind
        for i, code in enumerate(CELLS[kind]):
            expected[(x0 + i % 4, 1 + i // 4)] = (code, STONE_COLOURS[kind])
        c = FRAME_COLOURS[kind]
        for k in range(-1, 5):
            expected[(x0 + k, 0)] = (220, c)
            expected[(x0 + k, 3)] = (223, c)
        for y in (1, 2):
            expected[(x0 - 1, y)] = (219, c)
            expected[(x0 + 4, y)] = (219, c)
    wrong = []
    for (x, y), (code, colour) in sorted(expected.items()):
        assert cells[80 * y + x] == (code, colour), "cell %d,%d: %r" % (x, y, cells[80 * y + x])
        rows = bitmap(code)
        for r in range(16):
            for col in range(9):
                lit = rows[r] >> (7 - min(col, 7)) & 1
                i = 3 * ((16 * y + r) * w + 9 * x + col)
                got = tuple(rgb[i:i + 3])
                if not near(got, PALETTE[colour] if lit else PALETTE[0]):
                    wrong.append("code %d at %d,%d row %d column %d: %r"
                                 % (code, x, y, r, col, got))
    assert not wrong, "%d pixels differ, first: %s" % (len(wrong), wrong[:5])
