#pragma once
#include "threads/organizer.h"

// The organizer for thread level: each operation in one critical section of its own.
class Guarded_Organizer : public Organizer {
public:
    void ready(Customer& c) REQUIRES(!guard);
    bool outside(const Customer& c) REQUIRES(!guard);
    void exit() REQUIRES(!guard);
    void kill(Customer& c) REQUIRES(!guard);
    void resume() REQUIRES(!guard);
    void block(Customer& c, Waitingroom& w) REQUIRES(!guard);
    void wakeup(Customer& c) REQUIRES(!guard);
};

extern Guarded_Organizer organizer;
