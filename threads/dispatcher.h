#pragma once
#include "interrupts/guard.h"
#include "threads/entrant.h"

// Knows which entrant owns the processor and switches to another.
class Dispatcher {
    Entrant* active_entrant;

public:
    Dispatcher() : active_entrant(nullptr) {}
    // Every switch happens inside the guard, which passes to the entrant switched to.
    void start(Entrant& first) REQUIRES(guard);
    void dispatch(Entrant& next) REQUIRES(guard);
    // Safe without the guard at thread level, where it is the caller itself: it changes
    // only in a switch, and the thread switched away reads it again only once it is back.
    Entrant* active() const { return active_entrant; }
};
