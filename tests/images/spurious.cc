// build: optimised
// Spurious interrupts as the controllers deliver them, vector 39 from the master and 47
// from the slave, raised here with `int` while lines 7 and 15 stay masked: they pass
// without effect, also while a slave line is in service, and every other vector without
// a gate still shows the fault display.
#include "boot/kernel_entry.h"
#include "interrupts/gate_table.h"
#include "machine/cpu.h"
#include "machine/interrupt_controller.h"
#include "tests/images/support/check.h"
#include "tests/images/support/machine_state.h"
#include "tests/images/support/pic_ports.h"
#include "tests/images/support/rtc_ports.h"
#include "tests/images/support/screen.h"
#include "tests/images/support/soft_int.h"

namespace {
const Scratch_Registers probe = {0x11223344, 0x55667788, 0x99aabbcc};

// A clock interrupt, in service on the slave, into which a spurious 15 comes.
struct Clock_Gate : Gate {
    volatile int count = 0;
    int before = -1, after = -1;
    void prologue(unsigned) override {
        rtc.readrtcregister(12);
        before = slave_in_service();
        soft_int(47);
        after = slave_in_service();
        interrupt_controller.end_of_interrupt(8);
        count = count + 1;
    }
} clock;

bool passes(unsigned vector) {
    static unsigned char before[screen_bytes];
    fill_screen('s', 0x17);
    save_screen(before);
    Scratch_Registers after = soft_int_with(vector, probe);
    return screen_equals(before) && after.eax == probe.eax && after.ecx == probe.ecx &&
           after.edx == probe.edx;
}

bool shows_fault(unsigned vector) {
    fill_screen('x', 0x07);
    soft_int(vector);
    return fault_display_matches("Unexpected Interrupt: ", vector - 32);
}
} // namespace

void kernel_main() {
    check(passes(39), "vector 39 with line 7 masked: no effect");
    check(passes(47), "vector 47 with line 15 masked: no effect");

    const unsigned others[] = {32, 34, 38, 40, 41, 44, 46, 48};
    bool all_shown = true;
    for (unsigned v : others)
        all_shown &= shows_fault(v);
    check(all_shown, "vectors 32, 34, 38, 40, 41, 44, 46, 48 still show the fault display");

    interrupt_controller.unmask(7);
    check(shows_fault(39), "vector 39 with line 7 open and no gate shows the fault display");
    interrupt_controller.mask(7);

    gate_table.attach(40, &clock);
    rtc_periodic(true);
    interrupt_controller.unmask(8);
    cpu.enable_int();
    bool heard = spin_until(clock.count, 3);
    cpu.disable_int();
    rtc_periodic(false);
    interrupt_controller.mask(8);
    check(heard && clock.before == 0x01 && clock.after == 0x01,
          "a spurious 15 leaves the clock's line in service on the slave");
    finish();
}
