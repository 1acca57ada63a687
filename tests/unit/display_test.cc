/*
 * Checks the text display driver against a simulated adapter, by the bytes that reach text memory
 * and by the order of port accesses. A test calls start to get a display on a VGA or, with false,
 * on a CGA, drives it, and then compares memory, the adapter's registers and the port log.
 * Untouched memory holds 0xee, which is how writes outside the intended cells show up. Tests that
 * loop over adapters release the display and then the attachment before the next start.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "machine/cga_display.h"
#include "tests/sim/port_bus.h"
#include "tests/sim/text_memory.h"
#include "tests/sim/vga.h"
#include "tests/unit/adapter_fixture.h"

namespace vm = text_memory;

namespace {
Port_Access in(int port, int value) {
    return {false, port, value};
}
Port_Access out(int port, int value) {
    return {true, port, value};
}

struct Display_Test : Adapter_Test {
    // Rows 0 to 24 get the letters a to y, each different from its neighbours, so a scroll by one
    // row shows as a shift by one letter.
    void fill_screen_rows(unsigned char attr) {
        for (int y = 0; y < 25; y++)
            for (int x = 0; x < 80; x++)
                display->show(x, y, static_cast<char>('a' + y % 26), attr);
    }
};
} // namespace

TEST_F(Display_Test, DetectVgaRegisterSequences) {
    // Detection reads the register, flips bit 3, reads again and restores it: 0x0e becomes 0x06,
    // then 0x0e. A third read happens only if the second shows no change. If bits 2 and 3 are not
    // both set, text memory is not mapped at 0xb8000, and detection gives up after one read
    // without writing.
    struct Case {
        const char* what;
        bool vga_ports;
        int misc;
        Simulated_VGA::Misc behaviour;
        bool want;
        std::vector<int> misc_writes;
        int misc_reads;
    } cases[] = {
        {"misc register reads back", true, 0x0e, Simulated_VGA::Misc::echo, true, {0x06, 0x0e}, 2},
        {"second read shows it",
         true,
         0x0e,
         Simulated_VGA::Misc::echo_on_second_read,
         true,
         {0x06, 0x0e},
         3},
        {"register never changes", true, 0x0e, Simulated_VGA::Misc::fixed, false, {0x06, 0x0e}, 3},
        {"other bits kept", true, 0xff, Simulated_VGA::Misc::echo, true, {0xf7, 0xff}, 2},
        {"memory map at 0xa0000", true, 0x06, Simulated_VGA::Misc::echo, false, {}, 1},
        {"memory map at 0xb0000", true, 0x0a, Simulated_VGA::Misc::echo, false, {}, 1},
        {"CGA: nothing answers", false, 0, Simulated_VGA::Misc::echo, false, {0xf7, 0xff}, 3},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Simulated_VGA a;
        a.vga = c.vga_ports;
        a.misc = c.misc;
        a.misc_behaviour = c.behaviour;
        // The adapter must be attached before the display exists, because the constructor does the
        // probing. Clearing the log in between leaves only the constructor's accesses to count.
        Attached attach(a);
        port_bus().clear_log();
        CGA_Display d;
        EXPECT_EQ(d.is_vga(), c.want);
        EXPECT_EQ(port_bus().writes_to(0x3ce), std::vector<int>{6});
        EXPECT_EQ(port_bus().writes_to(0x3cf), c.misc_writes);
        int reads = 0;
        for (auto& access : port_bus().log)
            reads += !access.write && access.port == 0x3cf;
        EXPECT_EQ(reads, c.misc_reads);
        // Without VGA ports the writes reach no register, so there is no mapping to compare.
        if (c.vga_ports) {
            EXPECT_EQ(a.misc, c.misc) << "mapping restored";
        }
    }
}

TEST_F(Display_Test, ShowWritesOnlyInsideTheAdaptersTextMemory) {
    // The limits are counted in cells, not in visible rows. A CGA has 8192 cells, so (31, 102),
    // cell 80 * 102 + 31 = 8191, is the last one; a VGA has 16384, ending at (63, 204). The
    // INT_MAX and INT_MIN cases would overflow an int if the cell number were computed before the
    // range check.
    struct Case {
        int x, y;
        bool on_vga, on_cga;
    } cases[] = {
        {0, 0, true, true},
        {79, 24, true, true},
        {0, 25, true, true},
        {0, -1, false, false},
        {-1, 0, false, false},
        {0, 150, true, false},
        {31, 102, true, true},
        {32, 102, true, false},
        {63, 204, true, false},
        {64, 204, false, false},
        {INT_MAX, 0, false, false},
        {0, INT_MIN, false, false},
        {INT_MIN, INT_MIN, false, false},
    };
    for (bool vga : {true, false}) {
        CGA_Display& d = start(vga);
        for (auto& c : cases) {
            d.show(c.x, c.y, 'Z', 0x5a);
            bool want = vga ? c.on_vga : c.on_cga;
            // Unsigned arithmetic keeps the extreme coordinates from overflowing; the result is
            // used only for cells that should have been written.
            unsigned offset = 2u * (80u * static_cast<unsigned>(c.y) + static_cast<unsigned>(c.x));
            if (want) {
                EXPECT_EQ(vm::address(0xb8000)[offset], 'Z') << c.x << "," << c.y;
                EXPECT_EQ(vm::address(0xb8000)[offset + 1], 0x5a) << c.x << "," << c.y;
            }
        }
        int written = 0;
        // The scan covers both windows, 0xa0000 to 0xbffff, and relies on start leaving every byte
        // at 0xee. Seven cells on the VGA give 14 changed bytes, four on the CGA give 8.
        for (unsigned a = 0xa0000; a < 0xc0000; a++)
            written += *vm::address(a) != 0xee;
        int want_cells = 0;
        for (auto& c : cases)
            want_cells += vga ? c.on_vga : c.on_cga;
        EXPECT_EQ(written, 2 * want_cells) << (vga ? "VGA" : "CGA") << ": nothing else touched";
        EXPECT_TRUE(port_bus().log.empty()) << "show leaves the cursor alone";
        display.reset();
        attached.reset();
    }
}

TEST_F(Display_Test, SetposAndGetposUseTheCrtCursorRegisters) {
    CGA_Display& d = start();
    // Cell 24 * 80 + 79 = 1999 is 0x07cf: register 14 takes the high byte and register 15 the low
    // byte.
    d.setpos(79, 24);
    EXPECT_EQ(port_bus().writes(), (std::vector<Port_Access>{out(0x3d4, 14), out(0x3d5, 0x07),
                                                             out(0x3d4, 15), out(0x3d5, 0xcf)}));
    adapter.set_cursor(5 * 80 + 17);
    // Values that no valid cursor has, so a getpos that failed to set them would be noticed.
    int x = -5, y = -5;
    d.getpos(x, y);
    EXPECT_EQ(x, 17);
    EXPECT_EQ(y, 5);
}

// A floating bus (no adapter) reads 0xFF, cell 65535; loaders may also park the cursor just
// past the screen. Such a location gives the top-left cell until the driver has a cursor
// of its own, and that stored cursor afterwards.
TEST_F(Display_Test, AHardwareCursorOffTheScreenIsNotBelieved) {
    // 2000 is the first cell past 80 * 25, the smallest position that has to be rejected.
    for (int position : {2000, 0x07ff, 0x3fff, 0xffff}) {
        SCOPED_TRACE(testing::Message() << "hardware cursor " << position);
        CGA_Display& d = start();
        adapter.set_cursor(position);
        int x = -5, y = -5;
        d.getpos(x, y);
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 0));
        d.print("ab", 2, 7);
        EXPECT_EQ(vm::character(0, 0), 'a');
        EXPECT_EQ(vm::character(1, 0), 'b');

        d.setpos(12, 4);
        // Moves the hardware cursor away again, so that (12, 4) can only come from the driver's
        // stored cursor.
        adapter.set_cursor(position);
        d.getpos(x, y);
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(12, 4));
        display.reset();
        attached.reset();
    }
}

TEST_F(Display_Test, FirstPrintContinuesAtTheHardwareCursorLaterOnesAtTheStoredOne) {
    CGA_Display& d = start();
    adapter.set_cursor(3 * 80 + 10);
    d.print("ab", 2, 0x1e);
    EXPECT_EQ(vm::character(10, 3), 'a');
    EXPECT_EQ(vm::character(11, 3), 'b');
    EXPECT_EQ(vm::attribute(11, 3), 0x1e);
    EXPECT_EQ(adapter.cursor(), 3 * 80 + 12);

    adapter.set_cursor(0); // moved behind the driver's back
    port_bus().clear_log();
    d.print("c", 1, 7);
    EXPECT_EQ(vm::character(12, 3), 'c');
    EXPECT_EQ(adapter.cursor(), 3 * 80 + 13);
    for (auto& access : port_bus().log)
        EXPECT_TRUE(access.write) << "the stored cursor is not read again";
}

TEST_F(Display_Test, PrintProgramsTheCursorOncePerCall) {
    CGA_Display& d = start();
    d.setpos(0, 0);
    port_bus().clear_log();
    d.print("hello\nworld", 11, 7);
    // One write each of index 14 and 15 means a single cursor update for eleven characters;
    // updating per character would repeat the pair.
    EXPECT_EQ(port_bus().writes_to(0x3d4), (std::vector<int>{14, 15}));
    EXPECT_EQ(adapter.cursor(), 80 + 5);
}

TEST_F(Display_Test, LengthZeroOnlyReprogramsTheCursorReadingItFirst) {
    CGA_Display& d = start();
    // Cell 563 is 0x233, hence the bytes 2 and 0x33 below. With no stored cursor yet, print has to
    // read the position before it can write the same one back.
    adapter.set_cursor(7 * 80 + 3);
    d.print("xyz", 0, 7);
    EXPECT_EQ(port_bus().log,
              (std::vector<Port_Access>{out(0x3d4, 14), in(0x3d5, 2), out(0x3d4, 15),
                                        in(0x3d5, 0x33), out(0x3d4, 14), out(0x3d5, 2),
                                        out(0x3d4, 15), out(0x3d5, 0x33)}));
    EXPECT_EQ(vm::character(3, 7), 0xee);
}

TEST_F(Display_Test, OnlyNewlineIsInterpreted) {
    CGA_Display& d = start();
    d.setpos(0, 0);
    // The zero in the middle shows that the length decides where printing ends, not a terminator.
    const char text[] = {'\r', '\t', 0, 'q'};
    d.print(text, 4, 7);
    EXPECT_EQ(vm::character(0, 0), '\r');
    EXPECT_EQ(vm::character(1, 0), '\t');
    EXPECT_EQ(vm::character(2, 0), 0);
    EXPECT_EQ(vm::character(3, 0), 'q');
    EXPECT_EQ(adapter.cursor(), 4);
}

TEST_F(Display_Test, FullRowWrapsOnlyWhenTheNextCharacterArrives) {
    CGA_Display& d = start();
    std::string row(80, 'r');
    d.setpos(0, 5);
    d.print(row.data(), 80, 7);
    // A full row leaves the stored cursor at column 80 of row 5. The hardware gets 5 * 80 + 80 =
    // 480, the same cell as column 0 of row 6, although the wrap itself is still pending.
    EXPECT_EQ(adapter.cursor(), 6 * 80) << "cursor_x 80 shows as column 0 of the next row";
    EXPECT_EQ(vm::character(0, 6), 0xee) << "nothing written on the next row yet";
    d.print("s", 1, 7);
    EXPECT_EQ(vm::character(0, 6), 's');
    EXPECT_EQ(adapter.cursor(), 6 * 80 + 1);

    d.setpos(0, 10);
    d.print(row.data(), 80, 7);
    // The newline uses up the pending wrap; had the row wrapped at once, it would land on row 12
    // and leave row 11 blank.
    d.print("\nt", 2, 7);
    EXPECT_EQ(vm::character(0, 11), 't') << "the newline after a full row advances one row";
    EXPECT_EQ(vm::character(0, 12), 0xee);
}

TEST_F(Display_Test, FullLastRowPointsPastTheScreenUntilTheNextCharacterScrolls) {
    CGA_Display& d = start();
    fill_screen_rows(7);
    std::string row(80, 'r');
    d.setpos(0, 24);
    d.print(row.data(), 80, 7);
    // 24 * 80 + 80 = 2000 lies one past the last visible cell. Delaying the scroll lets text fill
    // the bottom right corner without losing the top row.
    EXPECT_EQ(adapter.cursor(), 2000);
    EXPECT_EQ(vm::character(0, 0), 'a') << "no scroll yet";
    d.print("s", 1, 0x4f);
    EXPECT_EQ(vm::character(0, 0), 'b');
    EXPECT_EQ(vm::row(23), row);
    EXPECT_EQ(vm::character(0, 24), 's');
    EXPECT_EQ(vm::attribute(0, 24), 0x4f);
    EXPECT_EQ(vm::character(1, 24), ' ');
    EXPECT_EQ(adapter.cursor(), 24 * 80 + 1);
}

TEST_F(Display_Test, NewlineOnTheLastRowScrollsAtOnceWithALightGreyBlankRow) {
    CGA_Display& d = start();
    fill_screen_rows(0x1e);
    d.setpos(5, 24);
    d.print("\n", 1, 0x4f);
    EXPECT_EQ(adapter.cursor(), 24 * 80);
    for (int y = 0; y < 24; y++)
        EXPECT_EQ(vm::character(0, y), 'a' + (y + 1) % 26) << "row " << y;
    for (int x = 0; x < 80; x++) {
        EXPECT_EQ(vm::character(x, 24), ' ');
        // The new row takes attribute 7, not the 0x4f passed to print.
        EXPECT_EQ(vm::attribute(x, 24), 7);
    }
    EXPECT_EQ(vm::character(0, 25), 0xee) << "scroll stays inside the visible screen";
}

TEST_F(Display_Test, ScrollAndClearLeaveTheCursorAlone) {
    CGA_Display& d = start();
    fill_screen_rows(0x1e);
    d.scroll_up();
    EXPECT_EQ(vm::row(0), std::string(80, 'b'));
    EXPECT_EQ(vm::row(24), std::string(80, ' '));
    d.clear(0x2a);
    for (int n = 0; n < 2000; n++) {
        ASSERT_EQ(vm::character(n), ' ');
        ASSERT_EQ(vm::attribute(n), 0x2a);
    }
    EXPECT_EQ(vm::character(2000), 0xee);
    // The cursor can move only through port writes, so an empty log proves that it stayed put.
    EXPECT_TRUE(port_bus().log.empty());
}

TEST_F(Display_Test, PrintNumber) {
    // A negative value spends the first place on its sign, and the remaining places take the
    // lowest digits: -123 in width 3 gives "-23". Leading zeros are blank unless zero_fill is set,
    // and that includes the value 0 itself. INT_MIN has no positive int counterpart, so its digits
    // need an unsigned magnitude.
    struct Case {
        int value, width;
        bool zero_fill;
        const char* want;
    } cases[] = {
        {0, 3, false, "   "},
        {0, 3, true, "000"},
        {-5, 3, false, "- 5"},
        {-5, 3, true, "-05"},
        {-123, 3, false, "-23"},
        {12345, 3, false, "345"},
        {42, 5, false, "   42"},
        {42, 5, true, "00042"},
        {7, 1, false, "7"},
        {-7, 1, false, "-"},
        {5, 0, false, ""},
        {INT_MAX, 10, false, "2147483647"},
        {INT_MIN, 11, false, "-2147483648"},
        {INT_MIN, 4, true, "-648"},
    };
    CGA_Display& d = start();
    for (auto& c : cases) {
        // Removes the previous number, so the cells on either side of the field can be checked for
        // 0xee.
        vm::scrub();
        d.print_number(10, 4, c.value, c.width, c.zero_fill, 0x3b);
        std::string got;
        for (int i = 0; i < c.width; i++) {
            got += static_cast<char>(vm::character(10 + i, 4));
            EXPECT_EQ(vm::attribute(10 + i, 4), 0x3b);
        }
        EXPECT_EQ(got, c.want) << c.value << " width " << c.width;
        EXPECT_EQ(vm::character(9, 4), 0xee);
        EXPECT_EQ(vm::character(10 + c.width, 4), 0xee);
    }
    EXPECT_TRUE(port_bus().log.empty()) << "the cursor does not move";
}

TEST_F(Display_Test, SetBlinkOnAVgaGoesThroughTheAttributeController) {
    for (bool on : {false, true})
        for (int mode : {0x0c, 0x04, 0x08, 0x41}) {
            SCOPED_TRACE(testing::Message() << "on " << on << " mode " << mode);
            CGA_Display& d = start();
            adapter.attribute[0x10] = mode;
            adapter.attribute_data_next = true; // left half-way by someone else
            d.set_blink(on);
            // Only bit 3 may change: 0x0c turns into 0x04 when blinking goes off, and 0x41 into
            // 0x49 when it goes on.
            int want = (mode & ~0x08) | (on ? 0x08 : 0);
            EXPECT_EQ(adapter.attribute[0x10], want);
            EXPECT_TRUE(adapter.palette_source) << "screen stays on";
            EXPECT_EQ(adapter.attribute_writes_out_of_step, 0);
            // Port 0x3c0 takes index and data in turn, and reading 0x3da makes the next write an
            // index. The first read undoes the half-finished state set above, the second is needed
            // because the index written for reading leaves data expected. Index 0x10 is sent as
            // 0x30, since without bit 5 the screen would go dark.
            EXPECT_EQ(port_bus().log,
                      (std::vector<Port_Access>{in(0x3da, 0), out(0x3c0, 0x30), in(0x3c1, mode),
                                                in(0x3da, 0), out(0x3c0, 0x30), out(0x3c0, want)}));
            EXPECT_EQ(adapter.cga_mode, -1);
            display.reset();
            attached.reset();
        }
}

TEST_F(Display_Test, SetBlinkOnACgaWritesTheModeRegister) {
    CGA_Display& d = start(false);
    d.set_blink(true);
    d.set_blink(false);
    // The two values differ only in bit 5, the blink bit. The CGA mode register cannot be read
    // back, so the driver has to write the whole value.
    EXPECT_EQ(port_bus().writes(), (std::vector<Port_Access>{out(0x3d8, 0x29), out(0x3d8, 0x09)}));
}
