#pragma once
#include "interrupts/gate.h"

// The fault gate of every vector no driver has claimed.
class Panic : public Gate {
public:
    // Takes the guard for good whoever holds it, which the analysis cannot follow.
    void prologue(unsigned vector) override NO_THREAD_SAFETY_ANALYSIS;
};
