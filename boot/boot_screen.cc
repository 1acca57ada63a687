#include "boot/boot_screen.h"

#include "boot/block.h"

// A row of stones on a blue band: highlight at the top left, a darker shade below.
const char boot_logo[6][81] = {
    "11111111111111111111111111111111111111111111111111111111111111111111111111111111",
    "FCCC FEEE FAAA FBBB F999 FDDD FFFF FCCC FEEE FAAA FBBB F999 FDDD FFFF FCCC FEEE ",
    "CCCC EEEE AAAA BBBB 9999 DDDD FFFF CCCC EEEE AAAA BBBB 9999 DDDD FFFF CCCC EEEE ",
    "CCC4 EEE6 AAA2 BBB3 9991 DDD5 FFF7 CCC4 EEE6 AAA2 BBB3 9991 DDD5 FFF7 CCC4 EEE6 ",
    "4444 6666 2222 3333 1111 5555 7777 4444 6666 2222 3333 1111 5555 7777 4444 6666 ",
    "88888888888888888888888888888888888888888888888888888888888888888888888888888888",
};

const char* const title_heads[5] = {"S", "T", "O", "K", "E"};
const char* const title_rests[5] = {"mall", "hreaded", "bject", "ernel", "xperiment"};
const char boot_credit[] = " -- built from scratch, one stone at a time!";

namespace {
constexpr int last_picture_row = 21;
} // namespace

void boot_screen(CGA_Stream& out) {
    out.set_blink(false);
    if (out.is_vga()) {
        // On screen before the font work starts, which keeps text memory unmapped a while.
        out << endl << "VGA Card detected - Reprogramming Font...";
        out.flush();
        out.reprogram_font();
        out << " Done." << endl;
    } else {
        out << endl << "No VGA Card detected - sticking to boring CGA." << endl;
    }

    // Make room for the three picture rows and the title row below them.
    int x, y;
    out.getpos(x, y);
    while (y > last_picture_row) {
        out.scroll_up();
        y--;
    }
    // Character 220 is the lower half block: background colour above, foreground below.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 80; j++) {
            int upper = hex_digit_value(boot_logo[2 * i][j]);
            int lower = hex_digit_value(boot_logo[2 * i + 1][j]);
            out.show(j, y + i, lower_half_block, static_cast<unsigned char>(16 * upper + lower));
        }
    out.setpos(0, y + 3);

    for (int w = 0; w < 5; w++)
        out << yellow << title_heads[w] << white << title_rests[w];
    out << grey << boot_credit << endl << endl;
}
