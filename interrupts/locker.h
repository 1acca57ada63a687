#pragma once
#include "interrupts/guard_rule.h"

// The bare flag of the guard: set and cleared without testing or waiting. Each store is
// also a compiler barrier: the optimiser, which sees the whole image, would otherwise move
// a section's loads and stores in front of taking the guard or behind freeing it, where an
// interrupt finds the guard free and may switch threads. The barrier emits no instruction.
class CAPABILITY("guard") Locker {
    bool is_free;

    static void barrier() { asm volatile("" ::: "memory"); }

public:
    Locker() : is_free(true) {}
    void enter() ACQUIRE() {
        barrier();
        is_free = false;
        barrier();
    }
    void retne() RELEASE() {
        barrier();
        is_free = true;
        barrier();
    }
    bool avail() const { return is_free; }
    // Only for the analysis, where !guard in an annotation means "without the guard".
    const Locker& operator!() const { return *this; }
};
