#pragma once
#include "interrupts/gate.h"
#include "interrupts/panic.h"

// Vectors 0..63 to their gates; a slot nobody attached to holds the fault gate.
class Gate_Table {
    Gate* slots[64];
    Panic panic;

public:
    Gate_Table();
    void attach(unsigned slot, Gate* gate);
    Gate* lookup(unsigned slot) { return slot <= 63 ? slots[slot] : &panic; }
};

extern Gate_Table gate_table;
