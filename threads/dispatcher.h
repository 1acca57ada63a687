#pragma once
#include "threads/entrant.h"

// Knows which entrant owns the processor and switches to another.
class Dispatcher {
    Entrant* active_entrant;

public:
    Dispatcher() : active_entrant(nullptr) {}
    void start(Entrant& first);
    void dispatch(Entrant& next);
    Entrant* active() const { return active_entrant; }
};
