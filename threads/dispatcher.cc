#include "threads/dispatcher.h"

void Dispatcher::start(Entrant& first) {
    active_entrant = &first;
    first.start();
}

// With nobody active there are no registers to save: the next entrant is started on
// its own stack and the current one is abandoned, as at the system start.
void Dispatcher::dispatch(Entrant& next) {
    Entrant* current = active_entrant;
    if (!current) {
        start(next);
        return;
    }
    active_entrant = &next;
    current->switch_to(next);
}
