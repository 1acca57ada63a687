#pragma once
#include "sync/waitingroom.h"

// Counting semaphore that hands a release straight to the longest waiter.
// Runs with the guard held.
class Semaphore : public Waitingroom {
    int value GUARDED_BY(guard);
    int waiting GUARDED_BY(guard);

public:
    explicit Semaphore(int c) : value(c), waiting(0) {}
    void p() REQUIRES(guard);
    void v() REQUIRES(guard);
    // A customer taken out by a kill no longer waits for a release.
    void remove(Customer* c) override REQUIRES(guard);
};
