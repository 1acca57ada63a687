#pragma once
#include "threads/dispatcher.h"
#include "threads/queue.h"

// Round-robin over a FIFO ready queue. All operations run with the guard held.
class Scheduler : public Dispatcher {
    Queue ready_queue;
    // True while the active entrant idles inside exit(): it is then waiting, outside or
    // already readied again, and must not be put into the ready queue by resume().
    bool idling;

public:
    Scheduler() : idling(false) {}
    void ready(Entrant& e) { ready_queue.enqueue(&e); }
    void schedule();
    void exit();
    void kill(Entrant& e) { ready_queue.remove(&e); }
    void resume();
};
