#include "machine/cga_display.h"

#include "boot/block.h"
#include "machine/io_port.h"
#include "machine/vga_ports.h"

namespace {
constexpr unsigned text_memory = 0xb8000;
constexpr unsigned row_bytes = 2 * screen_columns;

const IO_Port crt_index(0x3d4);
const IO_Port crt_data(0x3d5);
const IO_Port input_status(0x3da);
const IO_Port attribute_write(0x3c0);
const IO_Port attribute_read(0x3c1);
const IO_Port cga_mode(0x3d8);

constexpr int cursor_high = 14;
constexpr int cursor_low = 15;
constexpr int graphics_misc = 6;
// Mode control register index with the palette-address-source bit, which keeps the screen on.
constexpr int attribute_mode_control = 0x30;
constexpr int blink_bit = 0x08;

// Two blank cells of one colour, as the 32-bit pattern the fill routine repeats.
constexpr unsigned blanks(unsigned char attr) {
    unsigned cell = 0x20u | static_cast<unsigned>(attr) << 8;
    return cell | cell << 16;
}
} // namespace

CGA_Display::CGA_Display()
    : screen(reinterpret_cast<char*>(text_memory)), cursor_x(-1), cursor_y(-1), vga(false) {
    vga = detect_vga();
}

// A VGA's miscellaneous register reads back what was written to it; a CGA has none, and
// an adapter not mapped at 0xb8000 is left alone. Some cards need a second look.
bool CGA_Display::detect_vga() {
    graphics_index.outb(graphics_misc);
    int misc = graphics_data.inb();
    if ((misc & 0x0c) != 0x0c)
        return false;
    graphics_data.outb((misc & 0xf3) | 0x04);
    bool found = (graphics_data.inb() & 0x0c) == 0x04 || (graphics_data.inb() & 0x0c) == 0x04;
    graphics_data.outb(misc);
    return found;
}

// Unsigned arithmetic, so that negative or huge positions wrap to addresses the window rejects.
void CGA_Display::show(int x, int y, char c, unsigned char attr) {
    unsigned offset = 2u * (static_cast<unsigned>(y) * screen_columns + static_cast<unsigned>(x));
    unsigned address = reinterpret_cast<unsigned>(screen) + offset;
    unsigned limit = vga ? 0xc0000 : 0xbc000;
    if (address < text_memory || address >= limit)
        return;
    char* cell = reinterpret_cast<char*>(address);
    cell[0] = c;
    cell[1] = static_cast<char>(attr);
}

void CGA_Display::setpos(int x, int y) {
    cursor_x = x;
    cursor_y = y;
    int position = x + screen_columns * y;
    crt_index.outb(cursor_high);
    crt_data.outb((position >> 8) & 0xff);
    crt_index.outb(cursor_low);
    crt_data.outb(position & 0xff);
}

// Without an adapter the CRT registers float and read 0xFF, cell 65535. A location off the
// 80 x 25 screen is not believed: the stored cursor, which the hardware one mirrors once
// print or setpos has run, stands in for it, and before that the top-left cell.
void CGA_Display::getpos(int& x, int& y) {
    crt_index.outb(cursor_high);
    int high = crt_data.inb();
    crt_index.outb(cursor_low);
    int low = crt_data.inb();
    int position = high * 256 + low;
    if (position >= screen_columns * screen_rows)
        position = cursor_x < 0 || cursor_y < 0 ? 0 : screen_columns * cursor_y + cursor_x;
    x = position % screen_columns;
    y = position / screen_columns;
}

// A full row leaves cursor_x at 80; the wrap waits for the next character, so a '\n'
// right after it advances one row, not two.
void CGA_Display::print(const char* text, int length, unsigned char attr) {
    if (cursor_x < 0 || cursor_y < 0)
        getpos(cursor_x, cursor_y);
    for (int i = 0; i < length; i++) {
        char c = text[i];
        if (c == '\n') {
            cursor_x = 0;
            cursor_y++;
        }
        if (cursor_x >= screen_columns) {
            cursor_x = 0;
            cursor_y++;
        }
        while (cursor_y > screen_rows - 1) {
            scroll_up();
            cursor_y--;
        }
        if (c != '\n') {
            show(cursor_x, cursor_y, c, attr);
            cursor_x++;
        }
    }
    setpos(cursor_x, cursor_y);
}

void CGA_Display::scroll_up() {
    copy_bytes((screen_rows - 1) * row_bytes, screen + row_bytes, screen);
    fill_bytes(row_bytes, screen + (screen_rows - 1) * row_bytes, blanks(7));
}

void CGA_Display::clear(unsigned char attr) {
    fill_bytes(screen_rows * row_bytes, screen, blanks(attr));
}

// The attribute controller shares one port for index and data; reading input status 1
// puts its flip-flop back to "index" before each access.
void CGA_Display::set_blink(bool on) {
    if (vga) {
        input_status.inb();
        attribute_write.outb(attribute_mode_control);
        int mode = attribute_read.inb();
        input_status.inb();
        attribute_write.outb(attribute_mode_control);
        attribute_write.outb((mode & ~blink_bit) | (on ? blink_bit : 0));
    } else {
        cga_mode.outb(on ? 0x29 : 0x09);
    }
}

// The magnitude is taken as unsigned, so the most negative int prints its true low digits.
void CGA_Display::print_number(int x, int y, int value, int width, bool zero_fill,
                               unsigned char attr) {
    bool negative = value < 0;
    unsigned magnitude =
        negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    for (int i = width - 1; i >= 0; i--) {
        char c = (!zero_fill && magnitude == 0) ? ' ' : static_cast<char>('0' + magnitude % 10);
        show(x + i, y, c, attr);
        magnitude /= 10;
    }
    if (negative)
        show(x, y, '-', attr);
}
