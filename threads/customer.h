#pragma once
#include "threads/entrant.h"

class Waitingroom;

// An entrant that can wait in a waiting room and remembers which.
class Customer : public Entrant {
    Waitingroom* waiting_room;

public:
    explicit Customer(void* stack_top) : Entrant(stack_top), waiting_room(nullptr) {}
    void waiting_in(Waitingroom* w) { waiting_room = w; }
    Waitingroom* waiting_in() const { return waiting_room; }
};
