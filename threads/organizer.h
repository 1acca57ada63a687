#pragma once
#include "threads/customer.h"
#include "threads/scheduler.h"

class Waitingroom;

// Blocking and waking of customers in waiting rooms. All operations run with the guard held.
class Organizer : public Scheduler {
public:
    void block(Customer& c, Waitingroom& w) REQUIRES(guard);
    void wakeup(Customer& c) REQUIRES(guard);
    void kill(Customer& c) REQUIRES(guard);
};
