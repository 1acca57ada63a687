#pragma once
// The fault display worked out independently of the drawing code: each cell of the large
// OUPS! holds two pixels of a builtin_font glyph as a lower half block (char 220), upper
// pixel in the background nibble, lower pixel in the foreground nibble.
#include "machine/cga_display.h"

struct Fault_Cell {
    unsigned char character;
    unsigned char attribute;
};

constexpr unsigned char fault_attribute = 0x4e;

// The cell at (x, y) after the fault display showed text and the two digits of number.
inline Fault_Cell expected_fault_cell(int x, int y, const char* text, unsigned number) {
    const unsigned char yellow = fault_attribute & 0x0f, red = fault_attribute >> 4;
    const char word[] = "OUPS!";
    for (int letter = 0; letter < 5; letter++) {
        int left = 2 + 10 * letter;
        if (y < 2 || y > 9 || x < left || x > left + 7)
            continue;
        const char* glyph = builtin_font + 16 * (word[letter] - 33);
        int bit = 7 - (x - left);
        bool upper = (glyph[2 * (y - 2)] >> bit) & 1;
        bool lower = (glyph[2 * (y - 2) + 1] >> bit) & 1;
        unsigned char attribute =
            static_cast<unsigned char>((upper ? yellow : red) << 4 | (lower ? yellow : red));
        return {220, attribute};
    }
    if (y == 12 && x >= 2) {
        int i = x - 2;
        int length = 0;
        while (text[length])
            length++;
        if (i < length)
            return {static_cast<unsigned char>(text[i]), fault_attribute};
        if (i == length)
            return {static_cast<unsigned char>('0' + number / 10), fault_attribute};
        if (i == length + 1)
            return {static_cast<unsigned char>('0' + number % 10), fault_attribute};
    }
    return {' ', fault_attribute};
}
