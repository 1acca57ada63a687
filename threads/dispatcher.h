#pragma once
#include "interrupts/guard.h"
#include "threads/entrant.h"

// Knows which entrant owns the processor and switches to another.
class Dispatcher {
    Entrant* active_entrant GUARDED_BY(guard);

public:
    Dispatcher() : active_entrant(nullptr) {}
    // Every switch happens inside the guard, which passes to the entrant switched to.
    void start(Entrant& first) REQUIRES(guard);
    void dispatch(Entrant& next) REQUIRES(guard);
    Entrant* active() const REQUIRES(guard) { return active_entrant; }
};
