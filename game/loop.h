#pragma once
#include "threads/thread.h"

// A counter thread: shows its counter in hexadecimal at its place ten times a second.
class Loop : public Thread {
    int x;
    int y;
    unsigned short counter;

public:
    explicit Loop(void* tos) : Thread(tos) {}
    void set_position(int x, int y);
    void action() override REQUIRES(!guard);
    // One step of the loop, without the lock and the pause.
    void draw();
    void advance() { counter++; }
};
