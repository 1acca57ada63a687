#include "threads/context.h"

// From the top down: the object as entry's argument, a return address for entry that is
// never used, and entry itself for the ret of context_start or context_switch to pop.
void context_prepare(Saved_Registers* regs, void* stack_top, void* entry, void* object) {
    void** top = static_cast<void**>(stack_top);
    top[-1] = object;
    top[-2] = entry;
    top[-3] = entry;
    regs->esp = top - 3;
}
