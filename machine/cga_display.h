#pragma once

// The system's own 8 x 16 font for the codes 33..127, 16 row bytes per glyph.
extern const char builtin_font[95 * 16];
// Where each of the eight character maps starts in font plane 2.
extern const unsigned font_map_offsets[8];
// Code 220 of the adapter's own set: background colour above, foreground below.
constexpr char lower_half_block = static_cast<char>(220);
// The text screen's size in character cells.
constexpr int screen_columns = 80;
constexpr int screen_rows = 25;

// The 80 x 25 text screen of a CGA or VGA adapter, written straight into text memory.
class CGA_Display {
    char* screen;
    int cursor_x;
    int cursor_y;
    bool vga;

    bool detect_vga();
    char* font_glyph(unsigned char code);

public:
    CGA_Display();
    CGA_Display(const CGA_Display&) = delete;
    CGA_Display& operator=(const CGA_Display&) = delete;

    bool is_vga() const { return vga; }
    void show(int x, int y, char c, unsigned char attr);
    void setpos(int x, int y);
    void getpos(int& x, int& y);
    void print(const char* text, int length, unsigned char attr);
    void scroll_up();
    void clear(unsigned char attr);
    void set_blink(bool on);
    void print_number(int x, int y, int value, int width, bool zero_fill, unsigned char attr);

    void open_font_planes();
    void close_font_planes();
    void load_glyph(unsigned char code, const char* bitmap);
    void reprogram_font();
    void draw_big_char(int x, int y, char c, unsigned char attr);
    void draw_big_text(int x, int y, const char* text, unsigned char attr);
    void show_fault(const char* text);
};
