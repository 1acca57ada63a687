#pragma once
#include "devices/cga_stream.h"

// The boot picture: six rows of 80 colour digits ('0'..'9', 'A'..'F'; anything else is
// black), shown two pixel rows per text row.
extern const char boot_logo[6][81];
// The five title words, each a head (together the short name) and the rest.
extern const char* const title_heads[5];
extern const char* const title_rests[5];
// Follows the title on the same row; title and credit fill 79 columns.
extern const char boot_credit[];

// The opening screen: blinking off, the adapter report (and the font on a VGA), the
// picture and the title line. Runs with interrupts disabled, before any thread.
void boot_screen(CGA_Stream& out);
