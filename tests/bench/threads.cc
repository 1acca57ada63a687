// Instruction counts of thread switching. Under -icount shift=0 every instruction
// advances QEMU's virtual clock by one nanosecond and rdtsc reads that clock, so a time
// stamp difference is the number of instructions executed in between (checked below),
// and the interval timer runs on the same clock.
//  1. context_switch: coroutine P stamps and switches to Q, whose first act after its
//     own switch_to returned is the next stamp.
//  2. preemption: two threads spin in a five-instruction loop that stamps until the
//     other one owns the processor; the next thread's fresh stamp minus the last stamp of
//     the preempted one is the whole path from the timer interrupt through its epilogue
//     and the switch back out of the interrupt, plus up to 7 loop instructions of the
//     preempted thread and up to 5 of the next.
//  3. semaphore hand-off: S stamps, calls v (waking R), then blocks in p of a second
//     semaphore; R's first act after its p returns is the next stamp.
//  4. time slice: stamps of successive preemptions.
#include "boot/kernel_entry.h"
#include "devices/watch.h"
#include "interrupts/guard.h"
#include "machine/cpu.h"
#include "sync/guarded_semaphore.h"
#include "tests/images/support/check.h"
#include "tests/images/support/image_thread.h"
#include "threads/coroutine.h"
#include "threads/guarded_organizer.h"
#include "threads/stack.h"

namespace {

inline unsigned stamp() {
    unsigned low, high;
    asm volatile("rdtsc" : "=a"(low), "=d"(high)::"memory");
    return low;
}

struct Range {
    unsigned least = ~0u, most = 0;
    void add(unsigned v) {
        if (v < least)
            least = v;
        if (v > most)
            most = v;
    }
};

void print_range(const char* what, const Range& r, unsigned minus = 0) {
    debug_print(what);
    debug_print(": ");
    debug_number(r.least - minus);
    if (r.most != r.least) {
        debug_print(" .. ");
        debug_number(r.most - minus);
    }
    debug_print("\n");
}

unsigned pair_cost; // two stamps back to back

void calibrate() {
    Range pair, loop;
    for (int i = 0; i < 8; i++) {
        unsigned t0 = stamp();
        unsigned t1 = stamp();
        pair.add(t1 - t0);
        t0 = stamp();
        // mov, then 1000 times dec and jnz: 2001 instructions.
        asm volatile("mov $1000, %%ecx\n1: dec %%ecx\njnz 1b" ::: "ecx", "cc");
        t1 = stamp();
        loop.add(t1 - t0);
    }
    pair_cost = pair.least;
    print_range("stamp pair (rdtsc to rdtsc)", pair);
    print_range("2001 counted instructions between stamps, less the pair", loop, pair_cost);
    debug_print(loop.least - pair_cost == 2001
                    ? "rdtsc counts executed instructions\n"
                    : "rdtsc does not count instructions here (not under -icount shift=0)\n");
}

// ---- 1. context_switch between two bare coroutines

class Bare : public Coroutine {
    Stack<4096> stack;
    void (*body)(Bare&);

public:
    explicit Bare(void (*b)(Bare&)) : Coroutine(stack.bytes + sizeof stack.bytes), body(b) {}
    void action() override { body(*this); }
};

void ping_body(Bare&);
void pong_body(Bare&);
Bare ping(ping_body), pong(pong_body);
volatile unsigned before_switch;
Range switch_cost;
int pong_entries;

void pong_body(Bare& self) {
    for (;;) {
        unsigned now = stamp();
        if (pong_entries++ > 0) // the first entry comes through launch
            switch_cost.add(now - before_switch);
        self.switch_to(ping);
    }
}

void start_threads();

void ping_body(Bare& self) {
    calibrate();
    for (int i = 0; i < 20; i++) {
        before_switch = stamp();
        self.switch_to(pong);
    }
    print_range("switch_to with context_switch (13 instructions of its own), from the stamp "
                "before it to the stamp after, less a stamp pair",
                switch_cost, pair_cost);
    start_threads();
}

// ---- 2. and 4. preemption and slice

constexpr int switches_wanted = 8;
// The last stamp of each spinner. A spinner preempted between its rdtsc and its store
// makes the store late when it resumes, so each stores into its own slot only.
volatile unsigned latest[2];
volatile int owner = -1;
unsigned switch_at[switches_wanted];
unsigned switch_gap[switches_wanted];
int switches;
int spinners_done;

// Stamps into its slot until another thread has taken owner; returns a fresh stamp.
unsigned spin_until_switch(int me, volatile unsigned* slot) {
    unsigned now;
    asm volatile("1: rdtsc\n\t"
                 "cmp %[me], %[owner]\n\t"
                 "jne 2f\n\t"
                 "mov %%eax, (%[slot])\n\t"
                 "jmp 1b\n"
                 "2: rdtsc"
                 : "=&a"(now)
                 : [me] "r"(me), [owner] "m"(owner), [slot] "r"(slot)
                 : "edx", "memory", "cc");
    return now;
}

void sender(Image_Thread&);
void receiver(Image_Thread&);
Image_Thread s('S', sender), r('R', receiver);

void spinner(Image_Thread& self) {
    int me = self.name - 'X';
    for (;;) {
        unsigned now = spin_until_switch(me, &latest[me]);
        int before = owner; // the preempted spinner, or nobody at the very start
        if (switches < switches_wanted) {
            switch_at[switches] = now;
            switch_gap[switches] = before >= 0 ? now - latest[before] : 0;
            switches++;
        }
        latest[me] = now;
        owner = me;
        if (switches == switches_wanted)
            break;
    }
    if (++spinners_done == 2) {
        // The first two switches start the spinners through launch; the rest preempt.
        Range preemption, slice;
        for (int i = 2; i < switches_wanted; i++) {
            preemption.add(switch_gap[i]);
            slice.add(switch_at[i] - switch_at[i - 1]);
        }
        // Two stamps with nothing between them differ by one.
        print_range("preemption: instructions between the preempted thread's last stamp "
                    "and the next thread's first (2 to 12 of them are spinning-loop "
                    "instructions)",
                    preemption, 1);
        print_range("time slice: instructions (ns of virtual time) between preemptions", slice);
        debug_print("the timer's 2 x 59666 counts at 1.193182 MHz last ");
        debug_number(static_cast<unsigned>(2ull * 59666 * 1000000000 / 1193182));
        debug_print(" ns\n");
        organizer.ready(r);
        organizer.ready(s);
    }
    organizer.exit();
}

Image_Thread x('X', spinner), y('Y', spinner);

// ---- 3. semaphore hand-off

Guarded_Semaphore to_receiver(0), to_sender(0);
volatile unsigned before_v, after_v;
Range v_cost, handoff_cost, block_cost;
constexpr int rounds = 20;

// R is readied first, so it always waits when S calls v.
void receiver(Image_Thread&) {
    for (int i = 0; i < rounds; i++) {
        to_receiver.p();
        unsigned now = stamp();
        v_cost.add(after_v - before_v);
        handoff_cost.add(now - before_v);
        block_cost.add(now - after_v);
        to_sender.v();
    }
    print_range("Guarded_Semaphore::v that wakes a waiter", v_cost, pair_cost);
    print_range("hand-off, v by one thread to the first instruction of the woken one "
                "after p (the sender blocks in p right after its v)",
                handoff_cost, pair_cost);
    print_range("of which the sender's blocking p, the switch and the receiver's return "
                "from p",
                block_cost, pair_cost);
    check(true, "all figures taken");
    finish();
}

void sender(Image_Thread&) {
    for (int i = 0; i < rounds; i++) {
        before_v = stamp();
        to_receiver.v();
        after_v = stamp();
        to_sender.p();
    }
    organizer.exit();
}

void start_threads() {
    cpu.enable_int();
    organizer.ready(x);
    organizer.ready(y);
    guard.enter();
    watch.start();
    organizer.Organizer::schedule();
}

} // namespace

void kernel_main() {
    guard.enter();
    ping.start();
}
