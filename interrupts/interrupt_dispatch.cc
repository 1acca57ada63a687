#include "interrupts/interrupt_dispatch.h"

#include "interrupts/gate_table.h"

// Vectors from 64 up are software interrupts only and have no effect.
void interrupt_dispatch(unsigned vector) {
    if (vector < 64)
        gate_table.lookup(vector)->prologue(vector);
}
