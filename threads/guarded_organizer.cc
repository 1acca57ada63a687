/*
 * Runs each scheduler operation in a critical section that lasts until the local Secure is
 * destroyed at the return. The Organizer:: prefix is essential: without it each method would call
 * itself without end.
 */
#include "threads/guarded_organizer.h"

#include "interrupts/secure.h"

void Guarded_Organizer::ready(Customer& c) {
    Secure section;
    Organizer::ready(c);
}

bool Guarded_Organizer::outside(const Customer& c) {
    Secure section;
    return Organizer::outside(c);
}

void Guarded_Organizer::exit() {
    Secure section;
    Organizer::exit();
}

void Guarded_Organizer::kill(Customer& c) {
    Secure section;
    Organizer::kill(c);
}

void Guarded_Organizer::resume() {
    Secure section;
    Organizer::resume();
}

void Guarded_Organizer::block(Customer& c, Waitingroom& w) {
    Secure section;
    Organizer::block(c, w);
}

void Guarded_Organizer::wakeup(Customer& c) {
    Secure section;
    Organizer::wakeup(c);
}
