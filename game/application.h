#pragma once
#include "game/loop.h"
#include "machine/key.h"
#include "threads/stack.h"
#include "threads/thread.h"

// The demo: three counter threads and a banner that the keys 1 and 2 rotate.
class Application : public Thread {
    Stack<16384> loop_stacks[3];
    Loop loops[3];

public:
    explicit Application(void* tos);
    void action() override REQUIRES(!guard);
    // Where the banner starts after this key: 2 moves the text left, 1 right.
    static int next_offset(int offset, Key key);
    static void draw_banner(int offset);
};

extern Application application;
