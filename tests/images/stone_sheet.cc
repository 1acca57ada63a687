// The seven stones as the adapter draws them: after the boot screen, the updater's reset
// loads its glyphs and the seven kinds stand in the top board row, each in a frame of
// brown, blue or green. With -fw_cfg name=opt/stone-sheet,string=1 the image keeps the
// sheet on the screen for a screendump (tests/e2e/test_stone_sheet.py); alone it checks
// the cells and finishes.
#include "boot/boot_screen.h"
#include "boot/kernel_entry.h"
#include "game/board.h"
#include "game/screenupdater.h"
#include "machine/cpu.h"
#include "tests/images/support/check.h"
#include "tests/images/support/fw_cfg.h"
#include "threads/stack.h"

namespace {
Stack<4096> stack;
Screenupdater updater(stack.top());
const unsigned char frame_colours[stone_kinds] = {6, 1, 2, 6, 1, 2, 6};
volatile unsigned char* const text = reinterpret_cast<volatile unsigned char*>(0xb8000);
} // namespace

void kernel_main() {
    boot_screen(console);
    console.clear(0);
    updater.reset();
    for (int kind = 0; kind < stone_kinds; kind++) {
        updater.draw_stone(screen_x(kind), board_top, static_cast<signed char>(kind));
        updater.draw_frame(screen_x(kind), board_top, frame_colours[kind], true);
    }
    if (fw_cfg_number("opt/stone-sheet", 0) == 1) {
        debug_print("stone sheet shown\n");
        cpu.disable_int();
        for (;;)
            cpu.halt();
    }
    check(console.is_vga(), "QEMU's adapter is a VGA, so the stones have their own glyphs");
    check(text[2 * (80 * 1 + 17)] == 192 && text[2 * (80 * 2 + 56)] == 211 &&
              text[2 * (80 * 1 + 16) + 1] == 6,
          "the stones and frames stand in the top board row");
    finish();
}
