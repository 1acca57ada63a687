#include "boot/kernel_entry.h"
#include "machine/cpu.h"

void kernel_main() {
    for (;;) {
        cpu.disable_int();
        cpu.halt();
    }
}
