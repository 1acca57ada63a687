// On the host no stack is ever switched: the context routines only record their calls,
// so scheduler logic can be checked without running a second coroutine.
#include "tests/sim/sim_context.h"

Context_Log& context_log() {
    static auto& log = *new Context_Log;
    return log;
}

void context_start(Saved_Registers* regs) {
    context_log().starts.push_back(regs);
}

void context_switch(Saved_Registers* current, Saved_Registers* next) {
    context_log().switches.push_back({current, next});
}

// Only its address is laid out on prepared stacks; no stack here ever runs it.
void context_entry() {}
