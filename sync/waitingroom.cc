#include "sync/waitingroom.h"

#include "threads/guarded_organizer.h"

// Nobody may stay blocked in a room that no longer exists.
Waitingroom::~Waitingroom() {
    wake_all();
}

void Waitingroom::remove(Customer* c) {
    if (c)
        Queue::remove(c);
}

Customer* Waitingroom::next_customer() {
    Chain* link = dequeue();
    return link ? static_cast<Customer*>(static_cast<Entrant*>(link)) : nullptr;
}

// The guard is already held, so the organizer's unguarded wakeup.
void Waitingroom::wake_all() {
    while (Customer* c = next_customer())
        organizer.Organizer::wakeup(*c);
}
