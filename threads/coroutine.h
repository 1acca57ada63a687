#pragma once
#include "interrupts/guard.h"
#include "threads/context.h"

// A body with a stack of its own; control passes only by explicit switches.
class Coroutine {
    Saved_Registers regs;

public:
    explicit Coroutine(void* stack_top);
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    void start() { context_start(&regs); }
    void switch_to(Coroutine& next) { context_switch(&regs, &next.regs); }
    // The body of a thread: runs without the guard.
    virtual void action() REQUIRES(!guard) = 0;
};

// First function of every coroutine: leaves the guard the switching code held, then runs
// the body for ever.
void launch(Coroutine* object) RELEASE(guard);
