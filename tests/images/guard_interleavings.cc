// build: optimised
// qemu: -icount shift=0
// The timer fired at every instruction of a guarded p and v in turn, in an image optimised
// across files as the product is. Under the instruction counter one count of the 8254 is
// 838 instructions and the machine is deterministic. Each round the prober waits until
// channel 0 counts down to 1, runs a sled of one more nop than the round before, then
// takes and frees the lock; so the interrupt at 0 lands one instruction later each round,
// over the whole of p and v. There it preempts the prober for the taker, which takes the
// lock and yields holding it. Should the compiler have moved a load of the semaphore in
// front of taking the guard, an interrupt just there finds the guard free, and the prober
// then acts on what it read before: two holders at once, or a v that adds to the count
// while the taker waits for good.
#include "boot/kernel_entry.h"
#include "devices/watch.h"
#include "interrupts/guard.h"
#include "machine/cpu.h"
#include "machine/io_port.h"
#include "sync/guarded_semaphore.h"
#include "tests/images/support/check.h"
#include "tests/images/support/image_thread.h"
#include "tests/images/support/machine_state.h"
#include "threads/guarded_organizer.h"

// The sled: sled_nops nops, then a return; entered sled_nops - n bytes in, it runs n nops.
asm(".text\n"
    "nop_sled:\n"
    ".rept 1024\n"
    "nop\n"
    ".endr\n"
    "ret\n");
extern "C" void nop_sled();

namespace {

constexpr int sled_nops = 1024;
// The delays swept, each for a few rounds: the wait for the count ends within one of its
// loops, some instructions after the count changed.
constexpr int repeats = 8;
constexpr int rounds = sled_nops * repeats;
constexpr int slice_us = 5;
// Instructions the first thread to finish waits for the other: many times what all the
// rounds take.
constexpr unsigned long long budget = 2000000000ull;

Guarded_Semaphore lock(1);
volatile int inside;
volatile bool two_holders;
volatile int done[2];

// Channel 0's count, latched (control word 0: channel 0, latch) and read low byte first.
int timer_count() {
    cpu.disable_int();
    IO_Port(0x43).outb(0x00);
    int low = IO_Port(0x40).inb();
    int count = low | IO_Port(0x40).inb() << 8;
    cpu.enable_int();
    return count;
}

void run_nops(int n) {
    reinterpret_cast<void (*)()>(reinterpret_cast<char*>(nop_sled) + sled_nops - n)();
}

void enter() {
    inside = inside + 1;
    if (inside > 1)
        two_holders = true;
}

// The first to finish waits for the other, within the budget: a thread that a lost
// wake-up left waiting never finishes.
void report() {
    unsigned long long start = read_tsc();
    while ((done[0] < rounds || done[1] == 0) && read_tsc() - start < budget) {
    }
    cpu.disable_int();
    debug_print("rounds: ");
    debug_number(static_cast<unsigned>(done[0]));
    debug_print(" ");
    debug_number(static_cast<unsigned>(done[1]));
    debug_print("\n");
    check(!two_holders, "never two holders of a semaphore of one");
    check(done[0] == rounds && done[1] > 0,
          "both threads finish: no release went into the count past a waiter");
    finish();
}

void prober(Image_Thread&) {
    for (int round = 0; round < rounds; round++) {
        while (timer_count() != 2) {
        }
        while (timer_count() == 2) {
        }
        run_nops(round / repeats);
        lock.p();
        enter();
        inside = inside - 1;
        lock.v();
        done[0] = round + 1;
    }
    report();
}

// Runs whenever the prober is preempted: takes the lock and gives the processor back
// holding it, then, once it has it again, frees the lock and gives it back once more, so
// that the prober's next round finds the lock free.
void taker(Image_Thread&) {
    while (done[0] < rounds) {
        lock.p();
        enter();
        organizer.resume();
        inside = inside - 1;
        lock.v();
        organizer.resume();
        done[1] = done[1] + 1;
    }
    report();
}

Image_Thread a('A', prober), b('B', taker);

} // namespace

void kernel_main() {
    cpu.enable_int();
    organizer.ready(a);
    organizer.ready(b);
    guard.enter();
    watch.interval(slice_us);
    watch.start();
    organizer.Organizer::schedule();
    check(false, "schedule starts the first thread and never returns");
    finish();
}
