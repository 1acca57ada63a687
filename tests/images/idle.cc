// A thread that blocks with nobody else ready idles the processor on its own stack
// until an interrupt readies it. Timer epilogues that come meanwhile find the idler
// waiting, outside, or already readied, and must not ready it (again).
// The last phases spin and then block for a few seconds each, so that the host's CPU
// use of both can be measured from outside (tests/e2e/test_idle_cpu.py).
#include "boot/kernel_entry.h"
#include "devices/watch.h"
#include "interrupts/gate_table.h"
#include "interrupts/guard.h"
#include "interrupts/secure.h"
#include "machine/cpu.h"
#include "sync/semaphore.h"
#include "tests/images/support/check.h"
#include "tests/images/support/image_thread.h"
#include "tests/images/support/soft_int.h"
#include "threads/guarded_organizer.h"

namespace {

Semaphore wake(0);

void idler(Image_Thread& self);
void helper(Image_Thread& self);
Image_Thread a('A', idler), b('B', helper);

// Takes vector 32 from the watch: runs the watch's own prologue, then counts the
// interrupt in an epilogue of its own, which can run one scripted action.
struct Relay : Gate {
    volatile int ticks = 0;
    int act_at = 0;
    void (*action)() = nullptr;
    bool guard_free_at_interrupt = false;
    bool guard_free_when_acting = false;
    void* epilogue_stack = nullptr;
    Entrant* active_in_epilogue = nullptr;

    void prologue(unsigned vector) override {
        guard_free_at_interrupt = guard.avail();
        watch.prologue(vector);
        guard.post(this);
    }
    void epilogue() override {
        ticks = ticks + 1;
        if (action && ticks == act_at) {
            guard_free_when_acting = guard_free_at_interrupt;
            epilogue_stack = stack_pointer();
            active_in_epilogue = organizer.active();
            void (*run)() = action;
            action = nullptr;
            run();
        }
    }
    // With the guard held, so that no epilogue reads the script half-written.
    void after(int n, void (*run)()) {
        act_at = ticks + n;
        action = run;
    }
} relay;

// Gates of software interrupts: the first one's epilogue wakes the idler, the second
// one's readies the helper.
struct Waker : Gate {
    void prologue(unsigned) override { guard.post(this); }
    void epilogue() override { wake.v(); }
} waker;

struct Readier : Gate {
    void prologue(unsigned) override { guard.post(this); }
    void epilogue() override { organizer.Organizer::ready(b); }
} readier;

volatile bool released, readied, b_ran;
bool guard_held_after_v;

void release() {
    released = true;
    wake.v();
    guard_held_after_v = !guard.avail();
}

void helper(Image_Thread&) {
    b_ran = true;
    organizer.exit();
}

void wait_for_ticks(int n) {
    int until = relay.ticks + n;
    while (relay.ticks < until) {
    }
}

void idler(Image_Thread& self) {
    {
        Secure section;
        relay.after(4, release);
        wake.p();
        check(released, "a lone thread blocked in p runs again only after the v, although "
                        "timer epilogues came while it waited");
    }
    check(relay.guard_free_when_acting, "the idle loop waits with the guard free");
    check(self.owns(relay.epilogue_stack) && relay.active_in_epilogue == &self,
          "epilogues run on the idler's stack, and the idler stays the active thread");
    check(guard_held_after_v, "v in an epilogue leaves the guard held");

    {
        Secure section;
        relay.after(4, [] {
            readied = true;
            organizer.Organizer::ready(a);
        });
    }
    organizer.exit();
    check(readied, "a thread that left through exit is not brought back by the timer");

    {
        // Three epilogues wait for the idle loop's first pass: the idler is readied,
        // then the helper behind it, then the timer's preempts the idler. Were the idler
        // appended a second time, the helper's place in the queue would be lost.
        Secure section;
        soft_int(50);
        soft_int(51);
        guard.post(&watch);
        wake.p();
    }
    organizer.resume();
    check(b_ran, "the idler readied and then preempted in one pass is ready only once");

    debug_print("idle: spinning\n");
    wait_for_ticks(40);
    debug_print("idle: all threads blocked\n");
    {
        Secure section;
        released = false;
        relay.after(60, release);
        wake.p();
    }
    debug_print("idle: woken\n");
    check(released, "woken by the interrupt after the blocked phase");
    finish();
}

} // namespace

void kernel_main() {
    cpu.enable_int();
    organizer.ready(a);
    guard.enter();
    watch.start();
    gate_table.attach(32, &relay);
    gate_table.attach(50, &waker);
    gate_table.attach(51, &readier);
    organizer.Organizer::schedule();
    check(false, "schedule starts the first thread and never returns");
    finish();
}
