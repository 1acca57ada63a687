"""All 95 replaced glyphs in a screendump: test-glyph_sheet runs the boot screen, which
reprograms the font, shows codes 33..127 white on blue in rows 0 and 1 and stops; each
cell's 9 x 16 pixels must be the glyph of tools/make/font.txt, with the ninth column blank."""
from tools.machines.machine import held_sheet
from tools.machines.pictures import near
from tools.make.make_font import glyphs

WHITE, BLUE = (255, 255, 255), (0, 0, 170)


def test_every_replaced_glyph_on_the_screen():
    cells, (w, h, rgb) = held_sheet("test-glyph_sheet.elf", "glyph-sheet", "glyph sheet shown")
    assert (w, h) == (720, 400), "9 x 16 text cells"
    font = glyphs()
    wrong = []
    for code in range(33, 128):
        x, y = (code - 33) % 80, (code - 33) // 80
        assert cells[80 * y + x] == (code, 0x1F), "code %d not in its cell" % code
        for r in range(16):
            for col in range(9):
                lit = col < 8 and font[code][r] >> (7 - col) & 1
                i = 3 * ((16 * y + r) * w + 9 * x + col)
                got = tuple(rgb[i:i + 3])
                if not near(got, WHITE if lit else BLUE):
                    wrong.append("%r row %d column %d: %r" % (chr(code), r, col, got))
    assert not wrong, "%d pixels differ, first: %s" % (len(wrong), wrong[:5])
