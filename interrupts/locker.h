#pragma once
#include "interrupts/guard_rule.h"

// The bare flag of the guard: set and cleared without testing or waiting.
class CAPABILITY("guard") Locker {
    bool is_free;

public:
    Locker() : is_free(true) {}
    void enter() ACQUIRE() { is_free = false; }
    void retne() RELEASE() { is_free = true; }
    bool avail() const { return is_free; }
    // Only for the analysis, where !guard in an annotation means "without the guard".
    const Locker& operator!() const { return *this; }
};
