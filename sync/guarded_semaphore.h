#pragma once
#include "sync/semaphore.h"

// The semaphore for thread level: p and v each in a critical section of their own.
class Guarded_Semaphore : public Semaphore {
public:
    explicit Guarded_Semaphore(int c) : Semaphore(c) {}
    void p() REQUIRES(!guard);
    void v() REQUIRES(!guard);
};

// Serialises screen output and game state between the threads of the game and the demo.
extern Guarded_Semaphore screen_lock;
