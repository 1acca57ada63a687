// The clock's rate in the machine's own time. With -icount shift=4 every instruction
// is 16 ns of virtual time, still some 120000 instructions a clock tick, and the time
// stamp counter reads that time in ns; with -rtc clock=vm the clock chip runs on the
// same virtual time as the interval timer.
// The processor spins rather than halts: virtual time then never follows the host's, and
// QEMU's clock chip, which loses periodic interrupts while the processor halts under the
// instruction counter (1 % with sleep=on, 40 % with sleep=off), keeps every one.
// qemu: -icount shift=4 -rtc clock=vm
#include "boot/kernel_entry.h"
#include "devices/rtc.h"
#include "interrupts/gate_table.h"
#include "machine/cpu.h"
#include "machine/interrupt_controller.h"
#include "tests/images/support/check.h"
#include "tests/images/support/machine_state.h"

namespace {

// The interval timer at 1193182 / 11932 = 100.0 Hz, as a second ruler for the time stamps.
struct Timer_Count : Gate {
    volatile unsigned count = 0;
    void prologue(unsigned) override {
        count = count + 1;
        interrupt_controller.end_of_interrupt(0);
    }
} timer;

constexpr unsigned long long ns_per_second = 1000000000ull;

void print_figure(const char* what, unsigned long long value) {
    debug_print(what);
    debug_number(static_cast<unsigned>(value));
    debug_print("\n");
}

} // namespace

void kernel_main() {
    gate_table.attach(32, &timer);
    pit_periodic(11932);
    interrupt_controller.unmask(0);
    rtc.install();
    cpu.enable_int();

    // Start at a tick, so that the span holds whole periods.
    unsigned first = rtc.ticks();
    while (rtc.ticks() == first) {
    }
    cpu.disable_int();
    unsigned long long t0 = read_tsc();
    unsigned ticks0 = rtc.ticks(), timer0 = timer.count;
    cpu.enable_int();

    const unsigned long long span = 2 * ns_per_second;
    unsigned long long t;
    unsigned ticks, timer_ticks;
    do {
        cpu.disable_int();
        t = read_tsc();
        ticks = rtc.ticks() - ticks0;
        timer_ticks = timer.count - timer0;
        cpu.enable_int();
    } while (t - t0 < span);
    cpu.disable_int();

    unsigned long long elapsed_us = (t - t0) / 1000;
    unsigned long long per_second_x100 = ticks * 100ull * 1000000ull / elapsed_us;
    print_figure("virtual time elapsed (us): ", elapsed_us);
    print_figure("clock ticks: ", ticks);
    print_figure("clock ticks per second x 100: ", per_second_x100);
    print_figure("timer ticks (100 Hz) in the same span: ", timer_ticks);
    check(timer_ticks >= 198 && timer_ticks <= 202,
          "the time stamps measure virtual time: the 100 Hz timer agrees within 1 %");
    check(per_second_x100 >= 51200 - 512 && per_second_x100 <= 51200 + 512,
          "512 clock ticks per second of virtual time, within 1 %");
    finish();
}
