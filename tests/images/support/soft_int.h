#pragma once
// Software interrupts to a vector chosen at run time. `int` takes its vector as an
// immediate, so every vector has its own entry `int $n; ret` in a table.

struct Scratch_Registers {
    unsigned eax, ecx, edx;
};

void soft_int(unsigned vector);
// Raises the vector with EAX, ECX and EDX loaded from regs and returns what they hold
// afterwards: the entry path must hand all three back unchanged.
Scratch_Registers soft_int_with(unsigned vector, Scratch_Registers regs);
// Raises the vector and reads back the argument the common entry path pushed for
// interrupt_dispatch. It stays below the stack pointer after the return, 32 bytes down:
// the table entry's return address, the processor's EFLAGS, CS and EIP, then EAX, ECX,
// EDX and the argument. Only for vectors whose dispatch has nothing to call.
unsigned soft_int_dispatch_argument(unsigned vector);
