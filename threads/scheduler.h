#pragma once
#include "threads/dispatcher.h"
#include "threads/queue.h"

// Round-robin over a FIFO ready queue. All operations run with the guard held.
class Scheduler : public Dispatcher {
    Queue ready_queue GUARDED_BY(guard);
    // True while the active entrant idles inside exit(): it is then waiting, outside or
    // already readied again, and must not be put into the ready queue by resume().
    bool idling GUARDED_BY(guard);

public:
    Scheduler() : idling(false) {}
    void ready(Entrant& e) REQUIRES(guard) { ready_queue.enqueue(&e); }
    void schedule() REQUIRES(guard);
    void exit() REQUIRES(guard);
    void kill(Entrant& e) REQUIRES(guard) { ready_queue.remove(&e); }
    void resume() REQUIRES(guard);
};
