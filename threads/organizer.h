#pragma once
#include "threads/customer.h"
#include "threads/scheduler.h"

class Waitingroom;

// Blocking and waking of customers in waiting rooms. All operations run with the guard held.
class Organizer : public Scheduler {
public:
    // A customer that waits, runs or is already ready stays where it is: its one link
    // cannot stand in a second queue. A waiting one runs when its room releases it.
    void ready(Customer& c) REQUIRES(guard);
    // True when c is in no queue and not running: it has left through exit, or never ran.
    bool outside(const Customer& c) const REQUIRES(guard);
    void block(Customer& c, Waitingroom& w) REQUIRES(guard);
    void wakeup(Customer& c) REQUIRES(guard);
    void kill(Customer& c) REQUIRES(guard);

private:
    // c stands in the queue of the waiting room it has noted.
    bool waiting(const Customer& c) const REQUIRES(guard);
};
