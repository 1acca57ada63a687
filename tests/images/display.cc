// What only a real adapter shows: QEMU's VGA passes the VGA test, the font plane really
// holds the glyphs written through it, and text memory is back after it closes.
#include "boot/block.h"
#include "boot/kernel_entry.h"
#include "devices/cga_stream.h"
#include "machine/io_port.h"
#include "tests/images/support/check.h"

namespace {
volatile unsigned char* const text = reinterpret_cast<volatile unsigned char*>(0xb8000);
volatile unsigned char* const plane = reinterpret_cast<volatile unsigned char*>(0xa0000);

// The index goes to 0x3ce first because 0x3cf shows whichever register was selected last.
int graphics_register(int index) {
    IO_Port(0x3ce).outb(index);
    return IO_Port(0x3cf).inb();
}

// Port 0x3c0 takes index and data in turn, and reading 0x3da makes the next write an index. Index
// 0x10 is sent as 0x30 because bit 0x20 keeps the display on. Writing the mode back completes the
// pair, so the register is unchanged and the port expects an index again.
int attribute_mode_control() {
    IO_Port(0x3da).inb();
    IO_Port(0x3c0).outb(0x30);
    int mode = IO_Port(0x3c1).inb();
    IO_Port(0x3da).inb();
    IO_Port(0x3c0).outb(0x30);
    IO_Port(0x3c0).outb(mode);
    return mode;
}

// Bits 0, 1 and 4 of the select register form the map number, with bit 4 moved down to bit 2: 0x11
// gives 1 | 4 = 5.
int map_offset() {
    IO_Port(0x3c4).outb(3);
    int select = IO_Port(0x3c5).inb();
    return font_map_offsets[(select & 3) | ((select & 0x10) >> 2)];
}

// Valid only between open_font_planes and close_font_planes. A glyph has a slot of 32 bytes, of
// which the first 16 are compared. The cast matters where char is signed: 0xff would otherwise be
// compared as -1.
bool glyph_is(int code, const char* bitmap) {
    bool same = true;
    for (int r = 0; r < 16; r++)
        same &= plane[map_offset() + 32 * code + r] == static_cast<unsigned char>(bitmap[r]);
    return same;
}
} // namespace

void kernel_main() {
    check(console.is_vga(), "QEMU's adapter passes the VGA test");
    check((graphics_register(6) & 0x0c) == 0x0c, "the VGA test leaves text memory at 0xb8000");

    console.set_blink(false);
    check((attribute_mode_control() & 0x08) == 0, "set_blink(false) clears the blink bit");
    console.set_blink(true);
    check((attribute_mode_control() & 0x08) == 0x08, "set_blink(true) sets the blink bit");
    check((IO_Port(0x3c0).inb() & 0x20) == 0x20, "the screen stays on while switching blink");

    console.setpos(17, 9);
    int x = -1, y = -1;
    console.getpos(x, y);
    check(x == 17 && y == 9, "getpos reads back what setpos programmed");

    console.show(5, 5, 'T', 0x1e);
    console.show(0, 150, 'I', 0x2f); // past the visible screen, inside the 32 KiB
    console.reprogram_font();
    check(text[2 * (80 * 5 + 5)] == 'T' && text[2 * (80 * 5 + 5) + 1] == 0x1e,
          "text memory holds its cells again after the font planes close");
    check(text[2 * 80 * 150] == 'I', "invisible text memory past row 24 is real memory");
    console.show(6, 5, 'U', 0x1e);
    check(text[2 * (80 * 5 + 6)] == 'U', "text written after the font work reads back");

    console.open_font_planes();
    bool all = true;
    // builtin_font begins at code 33, so code 34 is found at byte 16.
    for (int code = 33; code <= 127; code++)
        all &= glyph_is(code, builtin_font + 16 * (code - 33));
    check(all, "font plane holds the builtin glyphs of codes 33..127");
    bool half_block = true;
    for (int r = 0; r < 16; r++) {
        unsigned char row = plane[map_offset() + 32 * 220 + r];
        // Rows 0 to 6 must be empty and rows 8 to 15 full; row 7 may hold anything.
        half_block &= r < 7 ? row == 0 : (r < 8 || row == 0xff);
    }
    check(half_block, "code 220 keeps the adapter's lower half block");
    const char own[16] = {0x18, 0x3c, 0x7e, '\xff', '\xff', 0x7e, 0x3c, 0x18,
                          0x18, 0x3c, 0x7e, '\xff', '\xff', 0x7e, 0x3c, 0x18};
    console.load_glyph(200, own);
    check(glyph_is(200, own), "load_glyph writes into the map in use");
    console.close_font_planes();
    check(graphics_register(6) == 0x0e, "closing the planes maps text memory at 0xb8000 again");

    // Pixel column 3 is set in both glyph rows, so its cell has the foreground colour 0xe in both
    // halves, hence 0xee.
    console.draw_big_char(60, 10, static_cast<char>(200), 0x1e);
    // Glyph rows 0 and 1 are 0x18 and 0x3c: pixel column 2 is set only in the lower one.
    bool big = text[2 * (80 * 10 + 62) + 1] == 0x1e && text[2 * (80 * 10 + 63) + 1] == 0xee;
    check(big, "draw_big_char reads a loaded glyph back out of the font plane");
    finish();
}
