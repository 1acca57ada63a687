#include "sync/bellringer.h"

// A bell due at the same tick as bells already present goes behind all of them. Bells
// ring only in a check, so one due now rings in the next: it is one tick away, and counts
// that tick down for the bells behind it instead of taking it from them.
void Bellringer::add(Bell* bell, int ticks) {
    if (ticks < 1)
        ticks = 1;
    if (!first()) {
        enqueue(bell);
        bell->wait(ticks);
        return;
    }
    Bell* previous = nullptr;
    Bell* current = first();
    while (current && ticks >= current->wait()) {
        ticks -= current->wait();
        previous = current;
        current = static_cast<Bell*>(current->next);
    }
    if (previous)
        insert_after(previous, bell);
    else
        insert_first(bell);
    if (current)
        current->wait(current->wait() - ticks);
    bell->wait(ticks);
}

void Bellringer::cancel(Bell* bell) {
    Bell* current = first();
    while (current && current != bell)
        current = static_cast<Bell*>(current->next);
    if (!current)
        return;
    if (Bell* successor = static_cast<Bell*>(bell->next))
        successor->wait(successor->wait() + bell->wait());
    remove(bell);
}

// The front is read afresh after each ring, since ring() may add the bell again.
void Bellringer::check() {
    Bell* bell = first();
    if (!bell)
        return;
    bell->tick();
    while ((bell = first()) && bell->run_down()) {
        dequeue();
        bell->ring();
    }
}
