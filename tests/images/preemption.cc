// build: optimised
// Three threads that never block, preempted by the interval timer: each gets the
// processor in turn, in round-robin order, for about one slice.
#include "boot/kernel_entry.h"
#include "devices/watch.h"
#include "interrupts/guard.h"
#include "machine/cpu.h"
#include "tests/images/support/check.h"
#include "tests/images/support/image_thread.h"
#include "threads/guarded_organizer.h"

namespace {

constexpr int turns_wanted = 10;
char turns[turns_wanted + 1];
volatile int turn_count;
volatile char owner;
volatile unsigned progress[3];
volatile bool guard_ever_held;

void spin(Image_Thread& self);
Image_Thread a('A', spin), b('B', spin), c('C', spin);

void spin(Image_Thread& self) {
    for (;;) {
        progress[self.name - 'A']++;
        if (!guard.avail())
            guard_ever_held = true;
        // A preemption between the test and the update would let another thread log a
        // turn in between; with interrupts off the two are one step.
        cpu.disable_int();
        bool new_turn = owner != self.name && turn_count < turns_wanted;
        if (new_turn) {
            owner = self.name;
            turns[turn_count] = self.name;
            turn_count = turn_count + 1;
        }
        cpu.enable_int();
        if (new_turn && turn_count == turns_wanted)
            break;
    }
    check(progress[0] && progress[1] && progress[2], "all three threads made progress");
    bool round_robin = true;
    for (int i = 0; i < turns_wanted; i++)
        round_robin &= turns[i] == "ABC"[i % 3];
    debug_print("turns: ");
    debug_print(turns);
    debug_print("\n");
    check(round_robin, "they took turns in round-robin order, A first");
    check(!guard_ever_held, "the guard is free whenever a preempted thread runs on");
    finish();
}

} // namespace

void kernel_main() {
    cpu.enable_int();
    organizer.ready(a);
    organizer.ready(b);
    organizer.ready(c);
    guard.enter();
    watch.start();
    organizer.Organizer::schedule();
    check(false, "schedule starts the first thread and never returns");
    finish();
}
