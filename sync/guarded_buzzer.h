#pragma once
#include "sync/buzzer.h"

// The buzzer for thread level: each operation in one critical section of its own.
class Guarded_Buzzer : public Buzzer {
public:
    virtual ~Guarded_Buzzer();

    void set(int ms) REQUIRES(!guard);
    void sleep() REQUIRES(!guard);
    // Sets and sleeps in one section, so the bell cannot ring before the caller sleeps.
    void sleep_for(int ms) REQUIRES(!guard);
};
