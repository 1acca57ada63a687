// build: optimised
// The clock (line 8) and the mouse port (line 12) requesting on the slave at once. With
// interrupts off the image waits until the slave's request register (OCW3 0x0A) shows the
// clock's request, puts a mouse byte in (controller command 0xD3), waits until line 12
// stands beside it, and only then enables interrupts: both must be served, the clock must
// go on ticking, and the mouse byte must not keep the keyboard's bytes out.
#include "boot/kernel_entry.h"
#include "devices/guarded_keyboard.h"
#include "devices/rtc.h"
#include "machine/cpu.h"
#include "machine/io_port.h"
#include "tests/images/support/check.h"
#include "tests/images/support/kbd_inject.h"
#include "tests/images/support/machine_state.h"
#include "tests/images/support/pic_ports.h"

namespace {
constexpr int clock_bit = 0x01, mouse_bit = 0x10;

// Some seconds of processor time stamps: far beyond the 2 ms a clock tick takes.
bool soon(bool (*ready)()) {
    unsigned long long start = read_tsc();
    while (!ready())
        if (read_tsc() - start > (1ull << 33))
            return false;
    return true;
}

unsigned target_ticks;

bool clock_requests() {
    return slave_request() & clock_bit;
}
bool mouse_requests() {
    return slave_request() & mouse_bit;
}
bool ticked() {
    return static_cast<int>(rtc.ticks() - target_ticks) >= 0;
}

// One round; false at its first failed check.
bool round_keeps_ticking() {
    bool clock_first = soon(clock_requests);
    bool mouse_in = kbd_put(write_mouse_buffer, 0x42) && soon(mouse_requests);
    if (!check(clock_first && mouse_in, "with interrupts off, lines 8 and 12 both request"))
        return false;
    unsigned before = rtc.ticks();
    target_ticks = before + 64;
    cpu.enable_int();
    bool ticking = soon(ticked);
    cpu.disable_int();
    if (!ticking) {
        debug_print("  ticks advanced by ");
        debug_number(rtc.ticks() - before);
        debug_print("\n");
    }
    return check(ticking, "interrupts on: the clock goes on ticking (64 ticks)") &&
           check(!(IO_Port(0x64).inb() & 0x01), "and the mouse byte was taken out");
}
} // namespace

void kernel_main() {
    keyboard.install();
    rtc.install();
    bool all = true;
    for (int round = 0; all && round < 3; round++)
        all = round_keeps_ticking();
    check(all, "three rounds");
    check(slave_in_service() == 0, "nothing stays in service on the slave");
    cpu.enable_int();
    bool key_taken = kbd_put(write_keyboard_buffer, 0x1e) && kbd_status(0x01, false) &&
                     kbd_put(write_keyboard_buffer, 0x9e) && kbd_status(0x01, false);
    check(key_taken, "keyboard bytes after it are taken by line 1");
    cpu.disable_int();
    finish();
}
