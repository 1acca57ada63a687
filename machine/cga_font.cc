#include "boot/block.h"
#include "machine/cga_display.h"
#include "machine/io_port.h"
#include "machine/vga_ports.h"

const unsigned font_map_offsets[8] = {0x0000, 0x4000, 0x8000, 0xc000,
                                      0x2000, 0x6000, 0xa000, 0xe000};

namespace {
const IO_Port sequencer_index(0x3c4);
const IO_Port sequencer_data(0x3c5);

constexpr unsigned font_plane = 0xa0000;
constexpr int glyph_stride = 32;
constexpr int glyph_bytes = 16;
constexpr int character_map_select = 3;
constexpr unsigned char fault_colour = 0x4e;

// Index/data pairs for the sequencer (0x3c4) and graphics controller (0x3ce).
struct Register_Write {
    const IO_Port& port;
    int value;
};

void write_sequence(const Register_Write* steps, int count) {
    for (int i = 0; i < count; i++)
        steps[i].port.outb(steps[i].value);
}

// Plane 2 alone, linear addressing, mapped at 0xa0000; the resets bracket the change of
// memory mode so the sequencer never runs half reprogrammed.
const Register_Write open_steps[] = {
    {sequencer_index, 0}, {sequencer_data, 1}, {sequencer_index, 2}, {sequencer_data, 4},
    {sequencer_index, 4}, {sequencer_data, 7}, {sequencer_index, 0}, {sequencer_data, 3},
    {graphics_index, 4},  {graphics_data, 2},  {graphics_index, 5},  {graphics_data, 0},
    {graphics_index, 6},  {graphics_data, 4},
};

// Back to planes 0 and 1 interleaved as characters and attributes at 0xb8000.
const Register_Write close_steps[] = {
    {sequencer_index, 0}, {sequencer_data, 1},   {sequencer_index, 2}, {sequencer_data, 3},
    {sequencer_index, 4}, {sequencer_data, 3},   {sequencer_index, 0}, {sequencer_data, 3},
    {graphics_index, 4},  {graphics_data, 0},    {graphics_index, 5},  {graphics_data, 0x10},
    {graphics_index, 6},  {graphics_data, 0x0e},
};
} // namespace

void CGA_Display::open_font_planes() {
    if (vga)
        write_sequence(open_steps, sizeof open_steps / sizeof open_steps[0]);
}

void CGA_Display::close_font_planes() {
    if (vga)
        write_sequence(close_steps, sizeof close_steps / sizeof close_steps[0]);
}

// The glyph of code in the map in use, whose index is select bits 1..0 with bit 4 as the
// third bit; null for an index the offset table does not know.
char* CGA_Display::font_glyph(unsigned char code) {
    sequencer_index.outb(character_map_select);
    int select = sequencer_data.inb();
    int index = (select & 0x03) | ((select & 0x10) >> 2);
    if (index > 7)
        return nullptr;
    return reinterpret_cast<char*>(font_plane + font_map_offsets[index] + code * glyph_stride);
}

void CGA_Display::load_glyph(unsigned char code, const char* bitmap) {
    if (char* glyph = font_glyph(code))
        copy_bytes(glyph_bytes, bitmap, glyph);
}

void CGA_Display::reprogram_font() {
    if (!vga)
        return;
    open_font_planes();
    for (int i = 0; i < 95; i++)
        load_glyph(static_cast<unsigned char>(33 + i), builtin_font + glyph_bytes * i);
    close_font_planes();
}

// Each cell is a lower half block: its background colour paints the upper pixel, its
// foreground colour the lower one, so one cell shows two pixels of a glyph column.
void CGA_Display::draw_big_char(int x, int y, char c, unsigned char attr) {
    char glyph[glyph_bytes];
    signed char code = static_cast<signed char>(c);
    if (code >= 33 && code <= 125) {
        copy_bytes(glyph_bytes, builtin_font + glyph_bytes * (code - 33), glyph);
    } else if (!vga) {
        show(x + 3, y + 3, c, attr);
        return;
    } else {
        const char* source = font_glyph(static_cast<unsigned char>(c));
        if (!source)
            return;
        open_font_planes();
        copy_bytes(glyph_bytes, source, glyph);
        close_font_planes();
    }
    int background = attr >> 4;
    int foreground = attr & 0x0f;
    for (int j = 0; j < 8; j++) {
        unsigned upper = static_cast<unsigned char>(glyph[2 * j]);
        unsigned lower = static_cast<unsigned char>(glyph[2 * j + 1]);
        for (int k = 0; k < 8; k++) {
            int colour = background * 17;
            if (upper & 1)
                colour = (colour & 0x0f) | foreground << 4;
            if (lower & 1)
                colour = (colour & 0xf0) | foreground;
            show(x + 7 - k, y + j, lower_half_block, static_cast<unsigned char>(colour));
            upper >>= 1;
            lower >>= 1;
        }
    }
}

void CGA_Display::draw_big_text(int x, int y, const char* text, unsigned char attr) {
    if (!text)
        return;
    for (; *text; text++, x += 8)
        draw_big_char(x, y, *text, attr);
}

void CGA_Display::show_fault(const char* text) {
    clear(fault_colour);
    const char word[] = "OUPS!";
    for (int i = 0; i < 5; i++)
        draw_big_char(2 + 10 * i, 2, word[i], fault_colour);
    setpos(2, 12);
    for (; *text; text++)
        print(text, 1, fault_colour);
}
