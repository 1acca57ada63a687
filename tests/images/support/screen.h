#pragma once
// The 80 x 25 cells of text memory as the test images see them.

constexpr unsigned screen_bytes = 4000;

void save_screen(unsigned char* copy);
bool screen_equals(const unsigned char* copy);
// Fills every cell with one character and attribute, as a known background.
void fill_screen(unsigned char character, unsigned char attribute);
// Compares the whole screen with the fault display for text and number; prints the
// first differing cell on the debug console.
bool fault_display_matches(const char* text, unsigned number);
