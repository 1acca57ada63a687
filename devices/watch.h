#pragma once
#include "interrupts/gate.h"
#include "machine/interval_timer.h"

// The timer's gate: every expiry of the interval preempts the running thread.
class Watch : public Gate, public Interval_Timer {
public:
    explicit Watch(int us) : Interval_Timer(us) {}
    void start();
    void prologue(unsigned vector) override;
    void epilogue() override REQUIRES(guard);
};

extern Watch watch;
