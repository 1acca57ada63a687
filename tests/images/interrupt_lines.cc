// build: optimised
// The interrupt controllers as the hardware sees them: the mask registers read back
// (an 8259A returns its mask on a data-port read) and real interrupts on line 0 through
// the master and on line 8 through the slave and the cascade.
#include "boot/kernel_entry.h"
#include "interrupts/gate_table.h"
#include "machine/cpu.h"
#include "machine/interrupt_controller.h"
#include "machine/io_port.h"
#include "tests/images/support/check.h"
#include "tests/images/support/machine_state.h"
#include "tests/images/support/rtc_ports.h"

namespace {
bool masks_are(int master, int slave) {
    return IO_Port(0x21).inb() == master && IO_Port(0xa1).inb() == slave;
}

struct Counting_Gate : Gate {
    unsigned expected;
    volatile int count = 0;
    bool wrong_vector = false;

    explicit Counting_Gate(unsigned vector) : expected(vector) { gate_table.attach(vector, this); }
    void prologue(unsigned vector) override {
        wrong_vector |= vector != expected;
        if (vector == 40) {
            rtc.readrtcregister(12);
            interrupt_controller.end_of_interrupt(8);
        }
        if (vector == 33)
            IO_Port(0x60).inb();
        count = count + 1;
    }
};

Counting_Gate timer(32), keyboard(33), clock(40);

// Counts interrupts of one line while the timer, at 100 Hz, measures out the time;
// -1 when the timer stopped.
int arrivals_during_ticks(Counting_Gate& gate, int ticks) {
    cpu.disable_int();
    int before = gate.count;
    int until = timer.count + ticks;
    cpu.enable_int();
    bool timed = spin_until(timer.count, until);
    cpu.disable_int();
    return timed ? gate.count - before : -1;
}
} // namespace

void kernel_main() {
    check(masks_are(0xfb, 0xff), "after start-up: master 0xFB, slave 0xFF");
    interrupt_controller.unmask(1);
    check(masks_are(0xfd, 0xff), "unmask(1): master 0xFD, slave 0xFF, cascade masked");
    interrupt_controller.unmask(0);
    check(masks_are(0xfc, 0xff), "unmask(0): master 0xFC, slave 0xFF");
    interrupt_controller.unmask(8);
    check(masks_are(0xf8, 0xfe), "unmask(8): master 0xF8, slave 0xFE");

    pit_periodic(11932);
    rtc_periodic(true);
    cpu.enable_int();
    check(spin_until(timer.count, 5), "line 0 interrupts arrive");
    check(spin_until(clock.count, 5), "line 8 interrupts arrive through the cascade");
    cpu.disable_int();
    check(!timer.wrong_vector && !clock.wrong_vector && !keyboard.wrong_vector,
          "line 0 arrives as vector 32, line 8 as vector 40");

    interrupt_controller.mask(8);
    check(masks_are(0xfc, 0xff), "mask(8): slave 0xFF and the cascade masked again");
    check(arrivals_during_ticks(clock, 10) == 0, "with line 8 masked, the clock is not heard");

    interrupt_controller.unmask(8);
    interrupt_controller.unmask(9);
    check(masks_are(0xf8, 0xfc), "unmask(8), unmask(9): master 0xF8, slave 0xFC");
    interrupt_controller.mask(9);
    check(masks_are(0xf8, 0xfe), "mask(9) with line 8 enabled keeps the cascade open");
    rtc.readrtcregister(12);
    check(arrivals_during_ticks(clock, 10) > 0, "line 8 is heard again after mask(9)");

    interrupt_controller.mask(0);
    check(masks_are(0xf9, 0xfe), "mask(0): master 0xF9");
    // The clock at 1024 Hz measures out what would be ten timer ticks.
    int before = timer.count;
    cpu.enable_int();
    bool clock_ran = spin_until(clock.count, clock.count + 100);
    cpu.disable_int();
    check(clock_ran && timer.count == before, "with line 0 masked, the timer is not heard");

    rtc_periodic(false);
    interrupt_controller.mask(8);
    interrupt_controller.mask(1);
    check(masks_are(0xff, 0xff), "everything masked at the end");
    finish();
}
