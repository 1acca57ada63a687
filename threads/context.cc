#include "threads/context.h"

#include <stdint.h>

// At a function's entry the i386 System V convention wants esp + 4, the address of the
// first argument, to be a multiple of 16; the compiler keeps that alignment from there on.
// So the frame is laid out below the top rounded down to 16: the object as entry's
// argument on a 16-byte boundary, entry below it, and context_entry, which calls
// entry(object), for the ret of context_start or context_switch to pop; that call puts
// entry's return address where entry stands.
void context_prepare(Saved_Registers* regs, void* stack_top, void* entry, void* object) {
    void** argument = reinterpret_cast<void**>(reinterpret_cast<uintptr_t>(stack_top) & ~15u) - 4;
    argument[0] = object;
    argument[-1] = entry;
    argument[-2] = reinterpret_cast<void*>(&context_entry);
    regs->esp = argument - 2;
}
