// Instruction counts of the clock's work under -icount shift=0, where a time stamp
// difference is the number of instructions executed in between. One clock interrupt is
// raised as `int $40` into the real gate: prologue, post, epilogue and bellringer.check.
#include "boot/kernel_entry.h"
#include "devices/rtc.h"
#include "interrupts/gate_table.h"
#include "machine/cpu.h"
#include "sync/bellringer.h"
#include "tests/images/support/check.h"
#include "tests/images/support/figures.h"

namespace {
inline unsigned stamp() {
    unsigned low, high;
    asm volatile("rdtsc" : "=a"(low), "=d"(high)::"memory");
    return low;
}

struct Silent_Bell : Bell {
    void ring() override {}
};

Silent_Bell pending[100];
Silent_Bell extra;

unsigned empty_pair() {
    unsigned t0 = stamp();
    unsigned t1 = stamp();
    return t1 - t0;
}

unsigned one_clock_interrupt() {
    cpu.disable_int();
    unsigned t0 = stamp();
    asm volatile("int $40" ::: "memory");
    unsigned t1 = stamp();
    cpu.disable_int();
    return t1 - t0;
}

unsigned add_then_cancel(int ticks) {
    cpu.disable_int();
    unsigned t0 = stamp();
    bellringer.add(&extra, ticks);
    unsigned t1 = stamp();
    bellringer.cancel(&extra);
    return t1 - t0;
}

// Far-off bells, so that no tick of the measurement rings one.
void pend(int from, int to) {
    for (int i = from; i < to; i++)
        bellringer.add(&pending[i], 1000000 + i);
}
} // namespace

void kernel_main() {
    // The gate alone, without starting the periodic interrupt: only `int $40` arrives.
    gate_table.attach(40, &rtc);
    unsigned empty = smallest(empty_pair);
    figure("empty rdtsc pair (instructions)", empty);

    pend(0, 1);
    figure("clock interrupt with epilogue and check, 1 pending bell (instructions)",
           smallest(one_clock_interrupt) - empty);
    pend(1, 100);
    figure("clock interrupt with epilogue and check, 100 pending bells (instructions)",
           smallest(one_clock_interrupt) - empty);
    figure("add with 100 pending bells, at the front (instructions)",
           smallest([] { return add_then_cancel(0); }) - empty);
    figure("add with 100 pending bells, behind the last (instructions)",
           smallest([] { return add_then_cancel(2000000); }) - empty);
    finish();
}
