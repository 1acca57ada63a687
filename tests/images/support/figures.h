#pragma once
// Benchmark figures: one "what: value" line each on the debug console, and the least
// of several runs, which strips the cost of an interrupt that happened to fall inside.
#include "tests/images/support/check.h"

inline void figure(const char* what, unsigned value) {
    debug_print(what);
    debug_print(": ");
    debug_number(value);
    debug_print("\n");
}

template <class Measure> unsigned smallest(Measure measure) {
    unsigned best = ~0u;
    for (int i = 0; i < 8; i++) {
        unsigned t = measure();
        if (t < best)
            best = t;
    }
    return best;
}
