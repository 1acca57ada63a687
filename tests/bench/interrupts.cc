// Instruction counts of the interrupt path. Under -icount shift=0 every instruction
// advances QEMU's virtual clock by one nanosecond, and rdtsc reads that clock, so a time
// stamp difference is the number of instructions executed in between.
#include "boot/kernel_entry.h"
#include "interrupts/gate_table.h"
#include "interrupts/guard.h"
#include "machine/cpu.h"
#include "tests/images/support/check.h"
#include "tests/images/support/figures.h"
#include "tests/images/support/machine_state.h"

namespace {
// The stamps go to memory right away, so the pair costs the same in every figure.
inline unsigned stamp() {
    unsigned low, high;
    asm volatile("rdtsc" : "=a"(low), "=d"(high)::"memory");
    return low;
}

unsigned empty_pair() {
    unsigned t0 = stamp();
    unsigned t1 = stamp();
    return t1 - t0;
}

// A loop of 2 * n + 1 instructions: mov, then n times dec and jnz.
template <unsigned n> unsigned counted_loop() {
    unsigned t0 = stamp();
    asm volatile("mov %0, %%ecx\n1: dec %%ecx\njnz 1b" : : "i"(n) : "ecx", "cc");
    unsigned t1 = stamp();
    return t1 - t0;
}

unsigned software_interrupt_64() {
    unsigned t0 = stamp();
    asm volatile("int $64" ::: "memory");
    unsigned t1 = stamp();
    return t1 - t0;
}

struct Empty_Gate : Gate {
    unsigned post_cost = 0;
    void prologue(unsigned) override {
        unsigned t0 = stamp();
        guard.post(this);
        unsigned t1 = stamp();
        post_cost = t1 - t0;
    }
};

Empty_Gate gate;

unsigned post_directly() {
    cpu.disable_int();
    unsigned t0 = stamp();
    guard.post(&gate);
    unsigned t1 = stamp();
    cpu.disable_int();
    return t1 - t0;
}

} // namespace

void kernel_main() {
    unsigned empty = smallest(empty_pair);
    figure("empty rdtsc pair (ticks)", empty);
    unsigned loop1000 = counted_loop<1000>() - empty;
    unsigned loop10000 = counted_loop<10000>() - empty;
    figure("loop of 2001 instructions (ticks)", loop1000);
    figure("loop of 20001 instructions (ticks)", loop10000);
    debug_print(
        loop1000 == 2001 && loop10000 == 20001
            ? "rdtsc counts executed instructions\n"
            : "rdtsc does not count instructions here: the figures below are time stamps\n");

    figure("int $64, entry path to interrupt_dispatch and back (instructions)",
           smallest(software_interrupt_64) - empty);

    gate_table.attach(50, &gate);
    unsigned from_prologue = ~0u;
    for (int i = 0; i < 8; i++) {
        asm volatile("int $50" ::: "memory");
        if (gate.post_cost < from_prologue)
            from_prologue = gate.post_cost;
    }
    gate_table.attach(50, gate_table.lookup(64));
    figure("guard.post from a prologue, guard free, one empty epilogue (instructions)",
           from_prologue - empty);
    figure("guard.post from kernel code, guard free, one empty epilogue (instructions)",
           smallest(post_directly) - empty);
    finish();
}
