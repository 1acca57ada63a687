#pragma once
#include "threads/organizer.h"

// The organizer for thread level: each operation in one critical section of its own.
class Guarded_Organizer : public Organizer {
public:
    void ready(Customer& c);
    bool outside(const Customer& c);
    void exit();
    void kill(Customer& c);
    void resume();
    void block(Customer& c, Waitingroom& w);
    void wakeup(Customer& c);
};

extern Guarded_Organizer organizer;
