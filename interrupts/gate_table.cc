/*
 * Every slot starts at the panic gate; attach replaces one and ignores numbers above 63.
 */
#include "interrupts/gate_table.h"

Gate_Table::Gate_Table() {
    for (auto& slot : slots)
        slot = &panic;
}

void Gate_Table::attach(unsigned slot, Gate* gate) {
    if (slot <= 63)
        slots[slot] = gate;
}
