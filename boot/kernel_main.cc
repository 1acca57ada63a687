#include "boot/boot_screen.h"
#include "boot/kernel_entry.h"
#include "machine/cpu.h"

void kernel_main() {
    boot_screen(console);
    cpu.disable_int();
    for (;;)
        cpu.halt();
}
