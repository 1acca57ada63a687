#pragma once
#include "sync/bell.h"
#include "sync/waitingroom.h"

// An alarm clock to sleep in: when its bell rings, every sleeper becomes ready.
// All operations need the guard held.
class Buzzer : public Waitingroom, public Bell {
    bool armed;

public:
    Buzzer() : armed(false) {}
    virtual ~Buzzer();

    void set(int ms);
    void sleep();
    void ring() override;

    // One tick lasts 1000/512 ms; negative durations count as 0.
    static int ticks_for(int ms);

protected:
    // Cancels the bell if it is armed and wakes every sleeper, front first.
    void shut_down();
};
