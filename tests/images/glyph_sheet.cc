// Every replaced glyph as the adapter draws it: after the boot screen has reprogrammed
// the font, codes 33..127 stand in rows 0 and 1, white on blue. With
// -fw_cfg name=opt/glyph-sheet,string=1 the image keeps the sheet on the screen for a
// screendump (tests/e2e/test_glyph_sheet.py); alone it checks the cells and finishes.
#include "boot/boot_screen.h"
#include "boot/kernel_entry.h"
#include "machine/cpu.h"
#include "tests/images/support/check.h"
#include "tests/images/support/fw_cfg.h"

namespace {
constexpr unsigned char sheet_colour = 0x1f;
volatile unsigned char* const text = reinterpret_cast<volatile unsigned char*>(0xb8000);
} // namespace

void kernel_main() {
    boot_screen(console);
    for (int code = 33; code <= 127; code++)
        console.show((code - 33) % 80, (code - 33) / 80, static_cast<char>(code), sheet_colour);
    if (fw_cfg_number("opt/glyph-sheet", 0) == 1) {
        debug_print("glyph sheet shown\n");
        cpu.disable_int();
        for (;;)
            cpu.halt();
    }
    bool all = true;
    for (int code = 33; code <= 127; code++)
        all &= text[2 * (code - 33)] == code && text[2 * (code - 33) + 1] == sheet_colour;
    check(console.is_vga(), "QEMU's adapter is a VGA, so the font was replaced");
    check(all, "codes 33..127 stand in rows 0 and 1");
    finish();
}
