#include "machine/cpu.h"

void CPU::enable_int() {
    asm volatile("sti" ::: "memory");
}

void CPU::disable_int() {
    asm volatile("cli" ::: "memory");
}

// Waits for the next interrupt; with the interrupt flag clear, that is for ever.
void CPU::halt() {
    asm volatile("hlt" ::: "memory");
}
