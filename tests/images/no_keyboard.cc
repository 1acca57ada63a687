// qemu: -machine pc,i8042=off
// A PC without keyboard controller: the ports float at 0xFF, so the controller never
// reports ready. Reaching kernel_main shows that the global keyboard's start-up commands
// gave up; a second controller shows how long they take.
#include "boot/kernel_entry.h"
#include "machine/io_port.h"
#include "machine/kbd_controller.h"
#include "tests/images/support/check.h"
#include "tests/images/support/machine_state.h"

void kernel_main() {
    check(IO_Port(0x64).inb() == 0xff, "no controller answers at port 0x64");
    unsigned long long start = read_tsc();
    Kbd_Controller controller;
    unsigned long long cycles = read_tsc() - start;
    debug_print("start-up commands without controller took ");
    debug_number(static_cast<unsigned>(cycles >> 10));
    debug_print(" Ki time-stamp ticks\n");
    check(!controller.poll().valid(), "poll finds no key");
    finish();
}
