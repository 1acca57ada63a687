#pragma once
#include "game/loop.h"
#include "machine/key.h"
#include "threads/stack.h"
#include "threads/thread.h"

// The demo: counter threads and a banner that the keys 1 and 2 rotate.
class Application : public Thread {
public:
    // The counters' places and periods are the table in application.cc.
    static constexpr int loop_count = 3;

private:
    Stack<16384> loop_stacks[loop_count];
    Loop loops[loop_count];

public:
    explicit Application(void* tos);
    void action() override REQUIRES(!guard);
    // Where the banner starts after this key: 2 moves the text left, 1 right.
    static int next_offset(int offset, Key key);
    static void draw_banner(int offset);
};

extern Application application;
