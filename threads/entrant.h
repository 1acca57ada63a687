#pragma once
#include "threads/chain.h"
#include "threads/coroutine.h"

// A coroutine the scheduler can queue: its one link serves the ready queue and a
// waiting room alike, so it is in at most one of them.
class Entrant : public Coroutine, public Chain {
public:
    explicit Entrant(void* stack_top) : Coroutine(stack_top) {}
};
