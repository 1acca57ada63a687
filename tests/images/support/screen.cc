/*
 * Reads and writes text memory directly, so tests can fill the screen, compare it with a saved
 * copy, or hold it against the computed fault display. Copies passed in must hold screen_bytes
 * bytes.
 */
#include "tests/images/support/screen.h"

#include "tests/images/support/check.h"
#include "tests/images/support/fault_display.h"

namespace {
// Volatile, so that each comparison really reads the adapter's memory again.
volatile unsigned char* const text_memory = reinterpret_cast<volatile unsigned char*>(0xb8000);
}

void save_screen(unsigned char* copy) {
    for (unsigned i = 0; i < screen_bytes; i++)
        copy[i] = text_memory[i];
}

bool screen_equals(const unsigned char* copy) {
    for (unsigned i = 0; i < screen_bytes; i++)
        if (text_memory[i] != copy[i])
            return false;
    return true;
}

void fill_screen(unsigned char character, unsigned char attribute) {
    for (unsigned i = 0; i < screen_bytes; i += 2) {
        text_memory[i] = character;
        text_memory[i + 1] = attribute;
    }
}

// Stops at the first wrong cell, row by row from the top left, and reports it, so a failure prints
// one line and not up to 2000.
bool fault_display_matches(const char* text, unsigned number) {
    for (int y = 0; y < 25; y++)
        for (int x = 0; x < 80; x++) {
            Fault_Cell want = expected_fault_cell(x, y, text, number);
            // Two bytes per cell, character first: cell (2, 12) starts at 2 * (80 * 12 + 2) =
            // 1924.
            unsigned char c = text_memory[2 * (80 * y + x)];
            unsigned char a = text_memory[2 * (80 * y + x) + 1];
            if (c == want.character && a == want.attribute)
                continue;
            debug_print("  cell (");
            debug_number(x);
            debug_print(",");
            debug_number(y);
            debug_print(") is ");
            debug_number(c, 16);
            debug_print("/");
            debug_number(a, 16);
            debug_print(", expected ");
            debug_number(want.character, 16);
            debug_print("/");
            debug_number(want.attribute, 16);
            debug_print("\n");
            return false;
        }
    return true;
}
