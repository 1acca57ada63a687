#pragma once

// Two halves: context_prepare, in C++ in threads/context.cc, lays out a new stack;
// context_start and context_switch, which load and save the registers themselves, are
// assembly in boot/startup.S. On the host tests/sim/sim_context.cc stands in for the
// assembly and only records its calls.

// The registers a called function must preserve (i386 System V), plus the stack pointer;
// the context routines address the words by position.
struct Saved_Registers {
    unsigned ebx;
    unsigned esi;
    unsigned edi;
    unsigned ebp;
    void* esp;
};

// Lays out a fresh stack so that the first switch to it "returns" into entry(object).
extern "C" void context_prepare(Saved_Registers* regs, void* stack_top, void* entry, void* object);
// Continues on the stack saved in regs; does not return.
extern "C" void context_start(Saved_Registers* regs);
// Saves the caller's registers into current and continues on next's stack.
extern "C" void context_switch(Saved_Registers* current, Saved_Registers* next);
// The first frame of every prepared stack: pops entry and calls it with the object.
extern "C" void context_entry();
