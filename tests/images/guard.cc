// build: optimised
// The guard driven by real interrupts: software interrupts into gates on slots that
// only software raises, and the interval timer on line 0, programmed raw.
#include "interrupts/guard.h"
#include "boot/kernel_entry.h"
#include "interrupts/gate_table.h"
#include "interrupts/secure.h"
#include "machine/cpu.h"
#include "machine/interrupt_controller.h"
#include "machine/interrupt_numbers.h"
#include "tests/images/support/check.h"
#include "tests/images/support/machine_state.h"
#include "tests/images/support/soft_int.h"

namespace {
char order[16];
int order_length;

void clear_order() {
    order_length = 0;
}

// Exact match: a missing or an extra epilogue fails, and "" matches only when none has run.
bool order_is(const char* expected) {
    int i = 0;
    for (; expected[i]; i++)
        if (i >= order_length || order[i] != expected[i])
            return false;
    return i == order_length;
}

// A gate on a software-only slot. Its epilogue notes its name and what it found, and
// can raise further vectors, its own included, as an interrupt during an epilogue would.
struct Soft_Gate : Gate {
    char name;
    unsigned vector;
    // Vectors to raise, in order; 0 means none. Each entry is used up by the first epilogue that
    // sees it.
    unsigned raise_during_epilogue[2] = {0, 0};
    bool enabled_after_post = false;
    bool enabled_in_epilogue = false;
    bool held_in_epilogue = false;
    // Starts as the opposite of what the check expects, as the flags above do, so an epilogue that
    // never ran cannot pass.
    bool queued_in_epilogue = true;

    Soft_Gate(char name, unsigned vector) : name(name), vector(vector) {
        gate_table.attach(vector, this);
    }
    // With the guard free, post runs the epilogue before it returns, so the flag is written after
    // the epilogue's own notes.
    void prologue(unsigned) override {
        guard.post(this);
        enabled_after_post = interrupts_enabled();
    }
    void epilogue() override {
        order[order_length++] = name;
        enabled_in_epilogue = interrupts_enabled();
        held_in_epilogue = !guard.avail();
        queued_in_epilogue = queued();
        for (unsigned& v : raise_during_epilogue)
            if (v) {
                unsigned raise = v;
                // Cleared in the array itself, through the reference. A gate that raises its own
                // vector would otherwise post itself again on every run and the guard would never
                // become free.
                v = 0;
                soft_int(raise);
            }
    }
};

Soft_Gate a('a', 50), b('b', 51), c('c', 52);

// The later scenarios start with interrupts off, so that finding them enabled afterwards shows
// that post or leave did it.
void software_interrupts() {
    clear_order();
    soft_int(a.vector);
    check(order_is("a"),
          "post with the guard free: the epilogue has run when the interrupt returns");
    check(a.enabled_in_epilogue && a.held_in_epilogue && !a.queued_in_epilogue,
          "the epilogue runs with interrupts enabled, inside the guard, no longer queued");
    check(a.enabled_after_post, "post returns to the prologue with interrupts enabled");
    check(guard.avail() && !a.queued(), "afterwards the guard is free and the gate idle");

    cpu.disable_int();
    clear_order();
    // Still true from the scenario before, so it has to be cleared to prove anything here.
    a.enabled_after_post = false;
    guard.enter();
    soft_int(a.vector);
    check(order_is("") && a.queued(), "post with the guard held only queues the gate");
    check(a.enabled_after_post, "post with the guard held returns with interrupts enabled");
    guard.leave();
    check(order_is("a") && guard.avail() && interrupts_enabled(),
          "the holder's leave runs the epilogue, frees the guard and enables interrupts");

    cpu.disable_int();
    clear_order();
    guard.enter();
    soft_int(a.vector);
    soft_int(b.vector);
    soft_int(a.vector);
    guard.leave();
    check(order_is("ab"), "post a, b, a while held: a, then b, each once");

    cpu.disable_int();
    clear_order();
    // The first a finds b waiting and queues itself and then c behind it. Its second run finds
    // both entries zero and raises nothing, which gives a, b, a, c.
    a.raise_during_epilogue[0] = a.vector;
    a.raise_during_epilogue[1] = c.vector;
    guard.enter();
    soft_int(a.vector);
    soft_int(b.vector);
    guard.leave();
    check(order_is("abac"),
          "a gate posted during its own epilogue runs again, behind the gates already waiting");

    cpu.disable_int();
    clear_order();
    a.raise_during_epilogue[0] = a.vector;
    soft_int(a.vector);
    check(order_is("aa") && guard.avail(),
          "with the guard free, a re-post during the epilogue runs within the same post");

    cpu.disable_int();
    clear_order();
    guard.enter();
    guard.leave();
    check(order_is("") && guard.avail() && interrupts_enabled(),
          "leave with nothing pending frees the guard and enables interrupts");

    cpu.disable_int();
    clear_order();
    bool ran_inside = true;
    {
        Secure section;
        soft_int(b.vector);
        // Sampled before the closing brace, where the section's destructor runs the deferred
        // epilogue.
        ran_inside = order_length != 0;
    }
    check(!ran_inside && order_is("b") && b.held_in_epilogue,
          "an interrupt in a Secure section: epilogue deferred to the end of the section");
    cpu.disable_int();
}

// Line 0 in one-shot mode: exactly one edge, and so one interrupt, per programming.
struct Timer_Gate : Gate {
    // Volatile because the waiting loops read these counters while interrupts change them.
    volatile int prologues = 0;
    volatile int epilogues = 0;
    // How many of the coming epilogues start another shot; counting down ends the chain.
    int rearm_in_epilogue = 0;
    bool held_in_epilogue = false;
    bool enabled_in_epilogue = false;
    bool repost_arrived_in_epilogue = false;

    void prologue(unsigned vector) override {
        if (vector != TIMER_VECTOR)
            return;
        prologues = prologues + 1;
        guard.post(this);
    }
    void epilogue() override {
        held_in_epilogue = !guard.avail();
        enabled_in_epilogue = interrupts_enabled();
        if (rearm_in_epilogue > 0) {
            rearm_in_epilogue--;
            int seen = prologues;
            pit_one_shot(0x800);
            repost_arrived_in_epilogue = spin_until(prologues, seen + 1);
        }
        epilogues = epilogues + 1;
    }
    void reset() {
        prologues = 0;
        epilogues = 0;
        held_in_epilogue = enabled_in_epilogue = false;
    }
};

Timer_Gate timer;

void timer_interrupts() {
    cpu.disable_int();
    gate_table.attach(TIMER_VECTOR, &timer);
    pit_one_shot(0xffff);
    interrupt_controller.unmask(TIMER_LINE);
    // The controller may hold an edge latched while the line was masked; let it in. Each
    // programming restarts the count, so from here on every shot is one interrupt.
    cpu.enable_int();
    asm volatile("nop; nop");
    cpu.disable_int();

    timer.reset();
    pit_one_shot(0x2000);
    cpu.enable_int();
    check(spin_until(timer.epilogues, 1), "the timer's epilogue runs when the guard is free");
    check(timer.prologues == 1 && timer.held_in_epilogue && timer.enabled_in_epilogue &&
              guard.avail(),
          "free guard: one epilogue in the interrupt, guard held during it and free after");
    cpu.disable_int();

    timer.reset();
    int epilogues_in_section = -1;
    bool prologue_in_section = false;
    {
        Secure section;
        pit_one_shot(0x2000);
        cpu.enable_int();
        prologue_in_section = spin_until(timer.prologues, 1);
        epilogues_in_section = timer.epilogues;
    }
    int epilogues_after_section = timer.epilogues;
    cpu.disable_int();
    check(prologue_in_section && epilogues_in_section == 0,
          "a timer interrupt in a Secure section runs its prologue at once, not its epilogue");
    check(epilogues_after_section == 1 && timer.held_in_epilogue,
          "the epilogue has run, inside the guard, when the section's end returns");

    timer.reset();
    timer.rearm_in_epilogue = 1;
    pit_one_shot(0x2000);
    cpu.enable_int();
    spin_until(timer.epilogues, 2);
    cpu.disable_int();
    check(timer.repost_arrived_in_epilogue && timer.prologues == 2 && timer.epilogues == 2,
          "a timer interrupt during the timer's own epilogue runs the epilogue once more");

    interrupt_controller.mask(TIMER_LINE);
}
} // namespace

void kernel_main() {
    software_interrupts();
    timer_interrupts();
    finish();
}
