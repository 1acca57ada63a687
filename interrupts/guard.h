#pragma once
#include "interrupts/gate.h"
#include "interrupts/locker.h"
#include "threads/queue.h"

// The kernel's one lock. Epilogues posted while it is held wait in a queue, oldest
// first, and run one at a time with interrupts enabled when the holder leaves.
class Guard : public Locker {
    Queue epilogue_queue;

public:
    void post(Gate* gate);
    void leave();
};

extern Guard guard;
