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
    // An entrant already in the ready queue keeps its place, and the running one stays off
    // it: a second enqueue of its one link would cut off every entrant behind it.
    void ready(Entrant& e) REQUIRES(guard);
    void schedule() REQUIRES(guard);
    void exit() REQUIRES(guard);
    void kill(Entrant& e) REQUIRES(guard) { ready_queue.remove(&e); }
    void resume() REQUIRES(guard);

protected:
    // The entrant's link stands in a queue: it points on, or it ends the ready queue.
    bool linked(const Entrant& e) const REQUIRES(guard) {
        return e.next || ready_queue.ends_with(&e);
    }
    // The entrant owns the processor; while it idles in exit() it is named but not running.
    bool running(const Entrant& e) const REQUIRES(guard) { return &e == active() && !idling; }
};
