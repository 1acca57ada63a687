#include "threads/organizer.h"

#include "sync/waitingroom.h"

void Organizer::block(Customer& c, Waitingroom& w) {
    c.waiting_in(&w);
    exit();
}

void Organizer::wakeup(Customer& c) {
    c.waiting_in(nullptr);
    ready(c);
}

void Organizer::kill(Customer& c) {
    if (Waitingroom* w = c.waiting_in())
        w->remove(&c);
    Scheduler::kill(c);
}
