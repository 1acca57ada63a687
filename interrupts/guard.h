#pragma once
#include "interrupts/locker.h"
#include "threads/queue.h"

class Gate;

// The kernel's one lock. Epilogues posted while it is held wait in a queue, oldest
// first, and run one at a time with interrupts enabled when the holder leaves.
class Guard : public Locker {
    Queue epilogue_queue;

public:
    void post(Gate* gate);
    // Runs the epilogues for the holder; the analysis cannot see that this is guard.
    void leave() RELEASE() NO_THREAD_SAFETY_ANALYSIS;
};

extern Guard guard;
