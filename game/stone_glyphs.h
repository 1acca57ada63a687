#pragma once

// The stones' own glyphs, loaded over codes 192..211 of the font: 192..199 a tile with a
// smiling face cut out, 200..207 a tile with a heart, 208..211 the four rounded corners
// of the plain tiles. One byte per scan line from the top, bit 7 the leftmost pixel.
constexpr int first_stone_glyph = 192;
constexpr int stone_glyph_count = 20;
extern const char glyph_bitmaps[stone_glyph_count][16];
