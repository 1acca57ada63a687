/*
 * Keeps the countdown that Bellringer sets, and ticks for the front bell only.
 */
#include "sync/bell.h"

void Bell::wait(int w) {
    wait_ticks = w;
}

int Bell::wait() const {
    return wait_ticks;
}

void Bell::tick() {
    wait_ticks--;
}

bool Bell::run_down() const {
    return wait_ticks <= 0;
}
