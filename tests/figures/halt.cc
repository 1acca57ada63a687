// The baseline for host CPU figures: a machine that only halts with interrupts off.
#include "boot/kernel_entry.h"
#include "machine/cpu.h"

void kernel_main() {
    cpu.disable_int();
    for (;;)
        cpu.halt();
}
