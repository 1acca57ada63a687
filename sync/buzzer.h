#pragma once
#include "sync/bell.h"
#include "sync/waitingroom.h"

// An alarm clock to sleep in: when its bell rings, every sleeper becomes ready.
// All operations need the guard held.
class Buzzer : public Waitingroom, public Bell {
    bool armed GUARDED_BY(guard);

public:
    Buzzer() : armed(false) {}
    virtual ~Buzzer() REQUIRES(guard);

    void set(int ms) REQUIRES(guard);
    void sleep() REQUIRES(guard);
    void ring() override REQUIRES(guard);

    // One tick lasts 1000/512 ms; negative durations count as 0.
    static int ticks_for(int ms);

protected:
    // Cancels the bell if it is armed and wakes every sleeper, front first.
    void shut_down() REQUIRES(guard);
};
