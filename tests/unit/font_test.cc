/*
 * Checks the builtin font, loading glyphs into VGA font memory and drawing characters eight cells
 * wide and high. Font access follows a fixed path: open_font_planes makes plane 2 visible, glyphs
 * are copied, and close_font_planes brings text memory back. The tests compare these port
 * sequences and the resulting plane or screen bytes, with 0xee marking what was not touched. On a
 * CGA the font operations must do nothing, while builtin glyphs can still be drawn large.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "machine/cga_display.h"
#include "tests/sim/port_bus.h"
#include "tests/sim/text_memory.h"
#include "tests/sim/vga.h"
#include "tests/unit/adapter_fixture.h"

namespace vm = text_memory;

namespace {
Port_Access out(int port, int value) {
    return {true, port, value};
}

// Seven index and data pairs, so 14 writes, the length by which later tests slice the log. The
// sequencer is held in reset while its plane mask and memory mode change, and the graphics
// controller then selects plane 2, without odd/even addressing, at 0xa0000.
const std::vector<Port_Access> open_sequence = {
    out(0x3c4, 0), out(0x3c5, 1), out(0x3c4, 2), out(0x3c5, 4), out(0x3c4, 4),
    out(0x3c5, 7), out(0x3c4, 0), out(0x3c5, 3), out(0x3ce, 4), out(0x3cf, 2),
    out(0x3ce, 5), out(0x3cf, 0), out(0x3ce, 6), out(0x3cf, 4)};
// Undoes the open sequence: planes 0 and 1 for characters and attributes, odd/even addressing, and
// the window back at 0xb8000. Without it, text written later would not reach the screen.
const std::vector<Port_Access> close_sequence = {
    out(0x3c4, 0), out(0x3c5, 1),    out(0x3c4, 2), out(0x3c5, 3),   out(0x3c4, 4),
    out(0x3c5, 3), out(0x3c4, 0),    out(0x3c5, 3), out(0x3ce, 4),   out(0x3cf, 0),
    out(0x3ce, 5), out(0x3cf, 0x10), out(0x3ce, 6), out(0x3cf, 0x0e)};

// The table starts at code 33, so 'A', code 65, lies at 16 * 32 = 512. Only codes 33 to 127 may be
// passed.
const unsigned char* glyph(int code) {
    return reinterpret_cast<const unsigned char*>(builtin_font) + 16 * (code - 33);
}

// Pixel (row, column) of a 16-byte glyph, column 0 leftmost.
bool pixel(const unsigned char* g, int row, int column) {
    // The shift binds tighter than &, so this is (g[row] >> (7 - column)) & 1.
    return g[row] >> (7 - column) & 1;
}

// The cell attribute of a large glyph from the four outcomes of its two pixels.
unsigned char big_cell(const unsigned char* g, int j, int column, unsigned char attr) {
    // Character 220 is the lower half block: the cell's background colours the upper pixel and its
    // foreground the lower one. With attr 0x2e, a set pixel above a clear one gives 0xe2.
    int fg = attr & 15, bg = attr >> 4;
    return static_cast<unsigned char>(16 * (pixel(g, 2 * j, column) ? fg : bg) +
                                      (pixel(g, 2 * j + 1, column) ? fg : bg));
}

// One cell row covers two glyph rows, so 16 rows of 8 pixels fill 8 by 8 cells.
void expect_big(const unsigned char* g, int x, int y, unsigned char attr, const char* what) {
    for (int j = 0; j < 8; j++)
        for (int k = 0; k < 8; k++) {
            EXPECT_EQ(vm::character(x + k, y + j), 220) << what << " cell " << k << "," << j;
            EXPECT_EQ(vm::attribute(x + k, y + j), big_cell(g, j, k, attr))
                << what << " cell " << k << "," << j;
        }
}

struct Font_Test : Adapter_Test {
    // Bytes of font plane 2 that still hold the scrub byte.
    int untouched_font_bytes() {
        int n = 0;
        for (unsigned a = 0; a < 0x10000; a++)
            n += adapter.font_plane()[a] == 0xee;
        return n;
    }
};
} // namespace

TEST(Builtin_Font_Test, TellingGlyphs) {
    const unsigned char a[16] = {0,    0,    0x10, 0x28, 0x44, 0x82, 0x82, 0xfe,
                                 0x82, 0x82, 0x82, 0x82, 0,    0,    0,    0};
    const unsigned char o[16] = {0,    0,    0x7c, 0x82, 0x82, 0x82, 0x82, 0x82,
                                 0x82, 0x82, 0x82, 0x7c, 0,    0,    0,    0};
    const unsigned char bang[16] = {0, 0, 8, 8, 8, 8, 8, 8, 8, 0, 8, 8, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(glyph('A'), a, 16));
    EXPECT_EQ(0, std::memcmp(glyph('O'), o, 16));
    EXPECT_EQ(0, std::memcmp(glyph('!'), bang, 16));
}

TEST(Builtin_Font_Test, RowsEachKindOfGlyphMayUse) {
    // Names each non-empty row by a letter, row 0 as a up to row 15 as p, so front() and back()
    // give the topmost and lowest rows in use: c is row 2, l is row 11.
    auto rows_used = [](int code) {
        std::string rows;
        for (int r = 0; r < 16; r++)
            if (glyph(code)[r])
                rows += static_cast<char>('a' + r);
        return rows;
    };
    const std::string high_marks = "\"'^`";
    for (int code = 33; code <= 127; code++) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        std::string rows = rows_used(code);
        // Must stop the test here, since front() and back() are undefined on an empty string.
        ASSERT_FALSE(rows.empty()) << "every glyph is drawn";
        EXPECT_EQ(glyph(code)[15], 0);
        // Rows 0 and 1 are reserved for the four high marks; the comparison checks both
        // directions, so those marks must also use them.
        bool high = glyph(code)[0] || glyph(code)[1];
        EXPECT_EQ(high, high_marks.find(static_cast<char>(code)) != std::string::npos);
        bool capital_or_digit = (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9');
        if (capital_or_digit) {
            EXPECT_EQ(rows.front(), 'c') << "starts at row 2";
            EXPECT_EQ(rows.back(), code == 'Q' ? 'm' : 'l') << "ends at row 11 (Q: 12)";
        }
        // Letters with an ascender or a dot, such as b, i and t, are left out because they start
        // higher.
        if (std::string("acegmnopqrsuvwxyz").find(static_cast<char>(code)) != std::string::npos) {
            EXPECT_EQ(rows.front(), 'f') << "lower-case body starts at row 5";
        }
        if (std::string("gjpqy").find(static_cast<char>(code)) != std::string::npos) {
            EXPECT_EQ(rows.back(), 'o') << "descender reaches row 14";
        }
    }
}

TEST_F(Font_Test, OpenAndCloseSequences) {
    CGA_Display& d = start();
    d.open_font_planes();
    EXPECT_EQ(port_bus().writes(), open_sequence);
    port_bus().clear_log();
    d.close_font_planes();
    EXPECT_EQ(port_bus().writes(), close_sequence);
    EXPECT_EQ(adapter.misc, 0x0e);
    EXPECT_EQ(adapter.sequencer[2], 3);
    EXPECT_EQ(adapter.sequencer[4], 3);
}

TEST_F(Font_Test, WithoutVgaFontOperationsDoNothing) {
    CGA_Display& d = start(false);
    d.open_font_planes();
    d.close_font_planes();
    d.reprogram_font();
    EXPECT_TRUE(port_bus().log.empty());
    for (unsigned a = 0xa0000; a < 0xb0000; a++)
        ASSERT_EQ(*vm::address(a), 0xee) << "nothing written at " << std::hex << a;
}

TEST_F(Font_Test, LoadGlyphWritesIntoTheMapInUse) {
    // The map number is made of bits 4, 1 and 0 of the select register; the other bits must be
    // ignored. 0xfe has bit 4 set and low bits 2, which gives map 6, while 0x2c gives map 0.
    struct Case {
        int select, map;
    } cases[] = {{0x00, 0}, {0x01, 1}, {0x02, 2}, {0x03, 3}, {0x10, 4}, {0x11, 5},
                 {0x12, 6}, {0x13, 7}, {0x2c, 0}, {0x3f, 7}, {0xed, 1}, {0xfe, 6}};
    // Maps 0 to 3 start 16 KB apart and maps 4 to 7 lie 8 KB after them, so map 6 is at 0x8000 +
    // 0x2000 = 0xa000.
    const unsigned offsets[8] = {0x0000, 0x4000, 0x8000, 0xc000, 0x2000, 0x6000, 0xa000, 0xe000};
    char bitmap[16];
    for (int i = 0; i < 16; i++)
        bitmap[i] = static_cast<char>(0x11 * i + 1);
    CGA_Display& d = start();
    for (auto& c : cases)
        for (int code : {0, 65, 255}) {
            SCOPED_TRACE(testing::Message() << "select " << c.select << " code " << code);
            std::fill(adapter.plane2.begin(), adapter.plane2.end(), 0xee);
            adapter.sequencer[3] = c.select;
            d.open_font_planes();
            // Drops the open sequence, leaving only what load_glyph writes: the index of the
            // select register, which it then reads to find the map.
            port_bus().clear_log();
            d.load_glyph(static_cast<unsigned char>(code), bitmap);
            EXPECT_EQ(port_bus().writes(), std::vector<Port_Access>{out(0x3c4, 3)});
            d.close_font_planes();
            // Each code owns a slot of 32 bytes, although a glyph fills only the first 16.
            const unsigned char* at = adapter.plane2.data() + offsets[c.map] + 32 * code;
            EXPECT_EQ(0, std::memcmp(at, bitmap, 16));
            EXPECT_EQ(at[16], 0xee) << "only the first 16 of 32 bytes";
            EXPECT_EQ(untouched_font_bytes(), 0x10000 - 16);
        }
}

TEST_F(Font_Test, ReprogramFontLoadsCodes33To127InOneOpenClosePair) {
    CGA_Display& d = start();
    adapter.sequencer[3] = 0x12; // map 6 at 0xa000
    d.reprogram_font();
    auto writes = port_bus().writes();
    // 14 + 95 + 14 = 123 writes: each glyph adds just one, for selecting register 3, and the
    // planes are not reopened in between.
    ASSERT_EQ(writes.size(), open_sequence.size() + 95 + close_sequence.size());
    EXPECT_EQ(std::vector<Port_Access>(writes.begin(), writes.begin() + 14), open_sequence);
    EXPECT_EQ(std::vector<Port_Access>(writes.end() - 14, writes.end()), close_sequence);
    const unsigned char* map = adapter.plane2.data() + 0xa000;
    for (int code = 33; code <= 127; code++)
        EXPECT_EQ(0, std::memcmp(map + 32 * code, glyph(code), 16)) << code;
    EXPECT_EQ(map[32 * 32], 0xee) << "code 32 keeps the adapter's glyph";
    EXPECT_EQ(map[32 * 128], 0xee) << "code 128 keeps the adapter's glyph";
    // Holds only as long as no byte of the builtin font is 0xee, since such a byte would count as
    // untouched.
    EXPECT_EQ(untouched_font_bytes(), 0x10000 - 95 * 16);
}

TEST_F(Font_Test, BigCharFromTheBuiltinFontOnBothAdapters) {
    for (bool vga : {true, false}) {
        CGA_Display& d = start(vga);
        d.draw_big_char(10, 3, 'A', 0x1e);
        expect_big(glyph('A'), 10, 3, 0x1e, vga ? "VGA A" : "CGA A");
        // '}' is code 125, the last one drawn from the builtin table; 126 and above take another
        // path.
        d.draw_big_char(30, 3, '}', 0x9c);
        expect_big(glyph('}'), 30, 3, 0x9c, "}");
        EXPECT_TRUE(port_bus().writes().empty()) << "no plane switching for builtin glyphs";
        EXPECT_EQ(vm::character(9, 3), 0xee);
        EXPECT_EQ(vm::character(18, 3), 0xee);
        EXPECT_EQ(vm::character(10, 11), 0xee);
        display.reset();
        attached.reset();
    }
}

TEST_F(Font_Test, BigCharCellsShowBothPixels) {
    // A row pair with all four outcomes twice: upper 1100 1010, lower 1010 1100.
    CGA_Display& d = start();
    adapter.sequencer[3] = 0;
    const unsigned char g[16] = {0xca, 0xac};
    std::memcpy(adapter.plane2.data() + 200 * 32, g, 16);
    d.draw_big_char(0, 0, static_cast<char>(200), 0x2e);
    // Column 1 has the upper pixel set and the lower one clear, so yellow goes into the background
    // half: 0xe2. Column 2 is the reverse, 0x2e.
    const int want[8] = {0xee, 0xe2, 0x2e, 0x22, 0xee, 0x2e, 0xe2, 0x22};
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(vm::attribute(k, 0), want[k]) << k;
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(vm::attribute(k, 1), 0x22) << "empty rows in the background colour";
}

TEST_F(Font_Test, BigCharOfOtherCodesComesFromFontMemoryOnAVga) {
    CGA_Display& d = start();
    adapter.sequencer[3] = 0x11; // map 5 at 0x6000
    unsigned char loaded[16];
    for (int i = 0; i < 16; i++)
        loaded[i] = static_cast<unsigned char>(0x5a ^ (i * 37));
    // 126 and 127 have builtin glyphs too, yet must come from font memory. Codes from 128 are
    // negative where char is signed, so they have to be converted to unsigned before they index a
    // slot.
    for (int code : {126, 127, 200, 255}) {
        SCOPED_TRACE(code);
        std::memcpy(adapter.plane2.data() + 0x6000 + 32 * code, loaded, 16);
        port_bus().clear_log();
        d.draw_big_char(40, 12, static_cast<char>(code), 0x4f);
        expect_big(loaded, 40, 12, 0x4f, "loaded glyph");
        auto writes = port_bus().writes();
        ASSERT_EQ(writes.size(), 1 + open_sequence.size() + close_sequence.size());
        // The font map is looked up before the planes are opened; after that come exactly one open
        // and one close sequence.
        EXPECT_EQ(writes[0], out(0x3c4, 3));
        EXPECT_EQ(std::vector<Port_Access>(writes.begin() + 1, writes.begin() + 15), open_sequence);
        EXPECT_EQ(std::vector<Port_Access>(writes.begin() + 15, writes.end()), close_sequence);
    }
}

TEST_F(Font_Test, BigCharOnACgaFallsBackToOneNormalCharacter) {
    CGA_Display& d = start(false);
    for (int code : {int('~'), 127, 200, int(' '), 0}) {
        SCOPED_TRACE(code);
        vm::scrub();
        d.draw_big_char(20, 5, static_cast<char>(code), 0x1e);
        int written = 0;
        for (int n = 0; n < 2000; n++)
            written += vm::character(n) != 0xee;
        EXPECT_EQ(written, 1);
        // The single character stands three cells right of and below the given corner, near the
        // middle of the 8 by 8 area: (20 + 3, 5 + 3).
        EXPECT_EQ(vm::character(23, 8), static_cast<unsigned char>(code));
        EXPECT_EQ(vm::attribute(23, 8), 0x1e);
    }
    EXPECT_TRUE(port_bus().log.empty());
}

TEST_F(Font_Test, BigCharBelowTheScreenGoesIntoInvisibleMemory) {
    CGA_Display& d = start();
    d.draw_big_char(0, 20, 'O', 0x0f);
    // Rows 20 to 27 are written in full; rows 25 to 27 still lie in text memory but are not
    // displayed.
    expect_big(glyph('O'), 0, 20, 0x0f, "O partly below row 24");
}

TEST_F(Font_Test, BigTextSteps8ColumnsAndIgnoresNull) {
    CGA_Display& d = start();
    // A null text must return without drawing, which the untouched screen confirms.
    d.draw_big_text(0, 0, nullptr, 0x1f);
    for (int n = 0; n < 2000; n++)
        ASSERT_EQ(vm::character(n), 0xee);
    d.draw_big_text(1, 1, "AO!", 0x1f);
    expect_big(glyph('A'), 1, 1, 0x1f, "A");
    expect_big(glyph('O'), 9, 1, 0x1f, "O");
    expect_big(glyph('!'), 17, 1, 0x1f, "!");
    EXPECT_EQ(vm::character(25, 1), 0xee);
}

TEST_F(Font_Test, FaultDisplayLayout) {
    CGA_Display& d = start();
    // A cursor elsewhere must not influence where the fault text goes.
    d.setpos(40, 20);
    d.show_fault("X");
    const char word[] = "OUPS!";
    for (int i = 0; i < 5; i++)
        expect_big(glyph(word[i]), 2 + 10 * i, 2, 0x4e, "OUPS!");
    for (int y = 0; y < 25; y++)
        for (int x = 0; x < 80; x++) {
            // The letters are 10 columns apart, 8 drawn and 2 blank, so the last starts at column
            // 42 and ends at 49. Everything outside them, apart from the X, must be blank in the
            // fault colours.
            bool in_letter = y >= 2 && y <= 9 && x >= 2 && x < 50 && (x - 2) % 10 < 8;
            if (in_letter || (x == 2 && y == 12))
                continue;
            ASSERT_EQ(vm::character(x, y), ' ') << x << "," << y;
            ASSERT_EQ(vm::attribute(x, y), 0x4e) << x << "," << y;
        }
    EXPECT_EQ(vm::character(2, 12), 'X');
    EXPECT_EQ(vm::attribute(2, 12), 0x4e);
    EXPECT_EQ(adapter.cursor(), 12 * 80 + 3);
}

TEST_F(Font_Test, NewlineInTheFaultTextGoesToColumnZero) {
    CGA_Display& d = start(false);
    d.show_fault("ab\ncd");
    EXPECT_EQ(vm::row(12).substr(0, 4), "  ab");
    // The text begins at column 2, but a newline does not keep that indent: row 13 starts at
    // column 0, and the cursor ends at 13 * 80 + 2 = 1042.
    EXPECT_EQ(vm::row(13).substr(0, 3), "cd ");
    EXPECT_EQ(adapter.cursor(), 13 * 80 + 2);
}
