#pragma once
#include "interrupts/guard.h"
#include "threads/chain.h"

// An alarm that rings after a number of clock ticks. While the bellringer holds it,
// wait_ticks counts from its predecessor's ringing, not from now.
class Bell : public Chain {
    int wait_ticks;

public:
    Bell() {}
    Bell(const Bell&) = delete;
    Bell& operator=(const Bell&) = delete;

    void wait(int w);
    int wait() const;
    void tick();
    bool run_down() const;
    // Called after the bellringer has taken the bell out of its list.
    virtual void ring() REQUIRES(guard) = 0;
};
