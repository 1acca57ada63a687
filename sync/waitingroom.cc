#include "sync/waitingroom.h"

#include "threads/guarded_organizer.h"

// Nobody may stay blocked in a room that no longer exists. The guard is already held,
// so the organizer's unguarded wakeup.
Waitingroom::~Waitingroom() {
    while (Chain* link = dequeue())
        organizer.Organizer::wakeup(*static_cast<Customer*>(static_cast<Entrant*>(link)));
}

void Waitingroom::remove(Customer* c) {
    if (c)
        Queue::remove(c);
}
