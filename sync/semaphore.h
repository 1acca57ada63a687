#pragma once
#include "sync/waitingroom.h"

// Counting semaphore that hands a release straight to the longest waiter.
// Runs with the guard held.
class Semaphore : public Waitingroom {
    int value;
    int waiting;

public:
    explicit Semaphore(int c) : value(c), waiting(0) {}
    void p();
    void v();
    // A customer taken out by a kill no longer waits for a release.
    void remove(Customer* c) override;
};
