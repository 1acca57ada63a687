#pragma once
#include "threads/customer.h"
#include "threads/scheduler.h"

class Waitingroom;

// Blocking and waking of customers in waiting rooms. All operations run with the guard held.
class Organizer : public Scheduler {
public:
    void block(Customer& c, Waitingroom& w);
    void wakeup(Customer& c);
    void kill(Customer& c);
};
