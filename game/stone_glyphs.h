#pragma once
#include "game/board.h"

// Foreground colour of each kind on black.
inline constexpr unsigned char stone_colours[stone_kinds] = {14, 12, 11, 15, 9, 10, 13};
// Codes of the cells of each kind: the top row left to right, then the bottom row.
inline constexpr unsigned char stone_glyphs[stone_kinds][stone_width * stone_height] = {
    {192, 193, 194, 195, 196, 197, 198, 199}, {200, 201, 202, 203, 204, 205, 206, 207},
    {208, 219, 219, 209, 210, 219, 219, 211}, {208, 219, 219, 209, 210, 219, 219, 211},
    {208, 219, 219, 209, 210, 219, 219, 211}, {208, 219, 219, 209, 210, 219, 219, 211},
    {208, 219, 219, 209, 210, 219, 219, 211},
};

// The stones' own glyphs, loaded over codes 192..211 of the font: 192..199 a tile with a
// smiling face cut out, 200..207 a tile with a heart, 208..211 the four rounded corners
// of the plain tiles. One byte per scan line from the top, bit 7 the leftmost pixel.
constexpr int first_stone_glyph = 192;
constexpr int stone_glyph_count = 20;
extern const char glyph_bitmaps[stone_glyph_count][16];
