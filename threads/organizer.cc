#include "threads/organizer.h"

#include "sync/waitingroom.h"

void Organizer::ready(Customer& c) {
    if (!waiting(c))
        Scheduler::ready(c);
}

bool Organizer::outside(const Customer& c) const {
    return !waiting(c) && !linked(c) && !running(c);
}

// kill takes c out of its room but leaves the room noted: only the link tells.
bool Organizer::waiting(const Customer& c) const {
    const Waitingroom* w = c.waiting_in();
    return w && (c.next || w->ends_with(&c));
}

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
