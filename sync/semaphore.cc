#include "sync/semaphore.h"

#include "threads/guarded_organizer.h"

void Semaphore::p() {
    if (value > 0) {
        value--;
        return;
    }
    waiting++;
    Customer* me = static_cast<Customer*>(organizer.active());
    enqueue(me);
    organizer.Organizer::block(*me, *this);
}

// The permit goes to the woken customer, not into value, so no later p() can take it away.
void Semaphore::v() {
    if (waiting > 0) {
        if (Customer* c = next_customer()) {
            waiting--;
            organizer.Organizer::wakeup(*c);
        }
    } else {
        value++;
    }
}

void Semaphore::remove(Customer* c) {
    if (c && Queue::remove(c))
        waiting--;
}
