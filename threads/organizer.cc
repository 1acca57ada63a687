#include "threads/organizer.h"

#include "sync/waitingroom.h"

void Organizer::ready(Customer& c) {
    if (!c.waiting_in())
        Scheduler::ready(c);
}

bool Organizer::outside(const Customer& c) const {
    return !c.waiting_in() && !linked(c) && !running(c);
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
