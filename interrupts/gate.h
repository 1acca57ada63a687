#pragma once
#include "interrupts/guard.h"
#include "threads/chain.h"

// An interrupt handler in two halves: the prologue runs at once with interrupts disabled;
// the epilogue, if the prologue posts the gate to the guard, later with them enabled.
class Gate : public Chain {
    bool is_queued;

public:
    Gate() : is_queued(false) {}
    virtual void prologue(unsigned vector) = 0;
    virtual void epilogue() REQUIRES(guard) {}
    virtual void queued(bool q) final { is_queued = q; }
    virtual bool queued() final { return is_queued; }
};
