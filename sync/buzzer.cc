#include "sync/buzzer.h"

#include "sync/bellringer.h"
#include "threads/guarded_organizer.h"

// ms x 512 / 1000, split so that the product cannot overflow for any int:
// ms = 1000 q + r gives 512 q + 512 r / 1000 exactly.
int Buzzer::ticks_for(int ms) {
    if (ms <= 0)
        return 0;
    return ms / 1000 * 512 + ms % 1000 * 512 / 1000;
}

// Winding an armed buzzer again takes its bell out first: a bell is in the list once.
void Buzzer::set(int ms) {
    if (armed)
        bellringer.cancel(this);
    bellringer.add(this, ticks_for(ms));
    armed = true;
}

// The guard is already held here, so the organizer's unguarded operations are used:
// a second critical section inside this one would free the guard on its way out.
void Buzzer::sleep() {
    Customer* me = static_cast<Customer*>(organizer.active());
    enqueue(me);
    organizer.Organizer::block(*me, *this);
}

void Buzzer::ring() {
    wake_all();
    armed = false;
}

Buzzer::~Buzzer() {
    shut_down();
}

void Buzzer::shut_down() {
    if (armed) {
        bellringer.cancel(this);
        armed = false;
    }
    wake_all();
}
