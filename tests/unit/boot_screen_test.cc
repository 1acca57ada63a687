/*
 * Runs boot_screen on a simulated adapter and then reads back the characters and attributes in
 * text memory, the cursor history and the port log. The fixture's start() has to come first: it
 * attaches the adapter, builds the stream and lays out the screen the boot loader would leave.
 * Expected rows are worked out from the loader's row and the number of scrolls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "boot/boot_screen.h"
#include "tests/sim/port_bus.h"
#include "tests/sim/text_memory.h"
#include "tests/sim/vga.h"

namespace vm = text_memory;

namespace {
const std::string vga_message = "VGA Card detected - Reprogramming Font... Done.";
const std::string cga_message = "No VGA Card detected - sticking to boring CGA.";

int colour(char c) {
    const char* digits = "0123456789ABCDEF";
    // strchr also finds the terminating zero, so without the test a '\0' would come out as colour
    // 16.
    const char* at = c ? std::strchr(digits, c) : nullptr;
    return at ? static_cast<int>(at - digits) : 0;
}

std::string title() {
    std::string t;
    // The words run together with nothing between them: 35 characters, which leaves 44 of the
    // expected 79 for the credit.
    for (int w = 0; w < 5; w++)
        t += std::string(title_heads[w]) + title_rests[w];
    return t + boot_credit;
}

// Members are destroyed in reverse order, so the stream and the attachment go before the adapter
// they use.
struct Boot_Screen_Test : ::testing::Test {
    Simulated_VGA adapter;
    std::optional<Attached> attached;
    std::optional<CGA_Stream> stream;

    // The screen as the boot loader leaves it: blank, one line of its own on row
    // `row`, the cursor behind that line.
    CGA_Stream& start(bool vga, int row) {
        adapter.vga = vga;
        // Attached before the stream is built, so port accesses made by the stream's constructor
        // already reach the adapter.
        attached.emplace(adapter);
        stream.emplace();
        vm::scrub();
        for (int n = 0; n < 2000; n++) {
            vm::address(0xb8000)[2 * n] = ' ';
            vm::address(0xb8000)[2 * n + 1] = 7;
        }
        // Eight bytes make four cells, each a letter with attribute 7. The octal escape ends at
        // the letter; a hexadecimal one would swallow the 'a' and the 'd'.
        std::memcpy(vm::address(0xb8000 + 160 * row), "L\7o\7a\7d\7", 8);
        // Sets the registers directly, past the bus, so neither the log nor the cursor history
        // gets an entry from it.
        adapter.set_cursor(80 * row + 4);
        adapter.cursor_history.clear();
        port_bus().clear_log();
        return *stream;
    }
};
} // namespace

TEST(Boot_Screen_Data_Test, TitleWordsLogoAndCreditFitTheirFormat) {
    const char* words[5] = {"Small", "Threaded", "Object", "Kernel", "Experiment"};
    std::string heads;
    for (int w = 0; w < 5; w++) {
        size_t n = std::strlen(title_heads[w]);
        EXPECT_TRUE(n >= 1 && n <= 3) << w;
        heads += title_heads[w];
        EXPECT_EQ(std::string(title_heads[w]) + title_rests[w], words[w]);
    }
    // Five heads of at least one character that add up to five characters must be one character
    // each.
    EXPECT_EQ(heads, "STOKE");
    EXPECT_EQ(boot_credit[0], ' ');
    EXPECT_EQ(title().size(), 79u);
    for (int r = 0; r < 6; r++)
        EXPECT_EQ(std::strlen(boot_logo[r]), 80u) << r;
}

TEST_F(Boot_Screen_Test, LayoutForEachCursorRow) {
    struct Case {
        int boot_row;    // where the boot loader's line and the cursor stand
        // The title is drawn five rows below the loader's line, at most on row 24. From row 20 it
        // would be row 25, so one scroll comes before it and two follow from its line ends: 3 in
        // all.
        int drawn_title; // row of the title when it is drawn
        int scrolls;     // rows the screen moved in all
    } cases[] = {{0, 5, 0}, {5, 10, 0}, {19, 24, 2}, {20, 24, 3}, {22, 24, 5}, {24, 24, 7}};
    for (bool vga : {true, false})
        for (auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (vga ? "VGA" : "CGA") << " row " << c.boot_row);
            CGA_Stream& s = start(vga, c.boot_row);
            boot_screen(s);
            // In the four cases that scroll, the loader's line always ends up on row 17, the logo
            // starts on row 19 and the title stands on row 22.
            int boot = c.boot_row - c.scrolls;
            // A title drawn on the last row moves up twice with the two line ends.
            int logo = c.drawn_title - 3 - (c.drawn_title == 24 ? 2 : 0);
            EXPECT_EQ(vm::row(boot).substr(0, 5), "Load ");
            const std::string& message = vga ? vga_message : cga_message;
            EXPECT_EQ(vm::row(logo - 1), message + std::string(80 - message.size(), ' '));
            for (int x = 0; x < 80; x++)
                EXPECT_EQ(vm::attribute(x, logo - 1), 7);
            for (int i = 0; i < 3; i++)
                for (int j = 0; j < 80; j++) {
                    EXPECT_EQ(vm::character(j, logo + i), 220);
                    // Character 220 fills the lower half of a cell, so the background shows the
                    // upper logo row and the foreground the lower one. '1' above 'E' gives 16 * 1
                    // + 14 = 30.
                    int want = 16 * colour(boot_logo[2 * i][j]) + colour(boot_logo[2 * i + 1][j]);
                    EXPECT_EQ(vm::attribute(j, logo + i), want) << "logo cell " << j << "," << i;
                }
            int t = logo + 3;
            EXPECT_EQ(vm::row(t).substr(0, 79), title());
            int x = 0;
            for (int w = 0; w < 5; w++) {
                for (size_t k = 0; k < std::strlen(title_heads[w]); k++)
                    EXPECT_EQ(vm::attribute(x++, t), 14) << "head " << w;
                for (size_t k = 0; k < std::strlen(title_rests[w]); k++)
                    EXPECT_EQ(vm::attribute(x++, t), 15) << "rest " << w;
            }
            for (; x < 79; x++)
                EXPECT_EQ(vm::attribute(x, t), 7) << "credit";
            EXPECT_EQ(vm::row(t + 1), std::string(80, ' '));
            EXPECT_EQ(adapter.cursor(), 80 * std::min(t + 2, 24));

            // The cursor goes from the line end after the message straight to the title
            // row (then an empty flush before the first head, then the head itself).
            auto& h = adapter.cursor_history;
            // The first head is one character long, so the position just behind it marks the
            // moment it was printed. From row 0 the last four entries are 160, 400, 400 and 401.
            auto head = std::find(h.begin(), h.end(), 80 * c.drawn_title + 1);
            ASSERT_NE(head, h.end());
            // Stops here if the history is too short, because the lines below step back three
            // entries.
            ASSERT_GE(head - h.begin(), 3);
            EXPECT_EQ(*(head - 1), 80 * c.drawn_title);
            EXPECT_EQ(*(head - 2), 80 * c.drawn_title);
            EXPECT_EQ(*(head - 3), 80 * std::min(c.boot_row + 2, 24));
            stream.reset();
            attached.reset();
        }
}

TEST_F(Boot_Screen_Test, OnAVgaBlinkingGoesOffAndTheFontIsReplacedAfterTheMessageShows) {
    CGA_Stream& s = start(true, 3);
    adapter.sequencer[3] = 0x00;
    adapter.attribute[0x10] = 0x0c;
    std::string row_at_font_work;
    adapter.on_sequencer_reset = [&] {
        // Only the first reset is kept, so later ones during the font work cannot replace the text
        // seen before it began.
        if (row_at_font_work.empty())
            row_at_font_work = vm::row(4);
    };
    boot_screen(s);
    // The 41 characters end before " Done.", so this line alone does not tell whether that was
    // printed yet.
    EXPECT_EQ(row_at_font_work.substr(0, 41), "VGA Card detected - Reprogramming Font...");
    // 0x0c without the blink bit 0x08 leaves 0x04.
    EXPECT_EQ(adapter.attribute[0x10], 0x04);
    for (int code = 33; code <= 127; code++)
        EXPECT_EQ(
            0, std::memcmp(adapter.font_plane() + 32 * code, builtin_font + 16 * (code - 33), 16))
            << code;
    EXPECT_EQ(adapter.font_plane()[32 * 220], 0xee) << "the half block keeps its shape";
    EXPECT_EQ(vm::row(4).substr(0, 47), vga_message) << "text memory is back after the font work";
    auto writes = port_bus().writes();
    auto blink = std::find(writes.begin(), writes.end(), Port_Access{true, 0x3c0, 0x04});
    auto first_cursor = std::find_if(writes.begin(), writes.end(),
                                     [](const Port_Access& a) { return a.port == 0x3d4; });
    // If the blink write is missing, find returns the end, which is not less than any position, so
    // the check fails in that case too.
    EXPECT_LT(blink, first_cursor) << "blinking is off before anything is printed";
}

// QEMU with -vga none: nothing answers, every port reads 0xFF, the cursor too.
TEST_F(Boot_Screen_Test, WithoutAnyAdapterTheScreenStartsAtTheTopAndKeepsTheMessage) {
    // Used only to lay out text memory. The stream is then built again on a bus with no device, so
    // that its constructor meets the missing adapter.
    start(false, 0);
    stream.reset();
    attached.reset();
    CGA_Stream& s = stream.emplace();
    ASSERT_FALSE(s.is_vga());
    boot_screen(s);
    EXPECT_EQ(vm::row(0).substr(0, 5), "Load ");
    // Two cursor bytes of 0xFF make position 65535, far off the screen, yet the rows expected here
    // are those of a start on row 0.
    EXPECT_EQ(vm::row(1), cga_message + std::string(80 - cga_message.size(), ' '));
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(vm::character(0, 2 + i), 220) << "picture row " << i;
    EXPECT_EQ(vm::row(5).substr(0, 79), title());
    int x, y;
    s.getpos(x, y);
    // The position cannot come from the ports, which still read 0xFF.
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 7));
}

TEST_F(Boot_Screen_Test, OnACgaTheFontIsLeftAlone) {
    CGA_Stream& s = start(false, 3);
    boot_screen(s);
    EXPECT_EQ(adapter.cga_mode, 0x09);
    for (unsigned a = 0xa0000; a < 0xb0000; a++)
        ASSERT_EQ(*vm::address(a), 0xee);
    for (auto& access : port_bus().writes())
        EXPECT_TRUE(access.port == 0x3d4 || access.port == 0x3d5 || access.port == 0x3d8)
            << access.port;
}
