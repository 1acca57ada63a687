#pragma once

// The bare flag of the guard: set and cleared without testing or waiting.
class Locker {
    bool is_free;

public:
    Locker() : is_free(true) {}
    void enter() { is_free = false; }
    void retne() { is_free = true; }
    bool avail() const { return is_free; }
};
