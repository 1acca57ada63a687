#pragma once
#include "threads/thread.h"

// A counter thread: shows its counter in hexadecimal at its place once a period.
class Loop : public Thread {
    int x;
    int y;
    unsigned short counter;
    // Milliseconds between two drawings.
    int period;

public:
    Loop(void* tos, int period) : Thread(tos), period(period) {}
    void set_position(int x, int y);
    void action() override REQUIRES(!guard);
    // One step of the loop, without the lock and the pause.
    void draw();
    void advance() { counter++; }
};
