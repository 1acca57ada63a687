#include "threads/scheduler.h"

#include "devices/cga_stream.h"
#include "interrupts/guard.h"
#include "machine/cpu.h"

void Scheduler::ready(Entrant& e) {
    if (!linked(e) && !running(e))
        ready_queue.enqueue(&e);
}

void Scheduler::schedule() {
    if (Chain* first = ready_queue.dequeue())
        start(*static_cast<Entrant*>(first));
}

// With nothing ready, idle on the caller's own stack: free the guard so that pending and
// new epilogues can ready somebody, halt until the next interrupt, and look again.
void Scheduler::exit() {
    Chain* next;
    while (!(next = ready_queue.dequeue())) {
        idling = true;
        guard.leave();
        cpu.halt();
        guard.enter();
    }
    idling = false;
    dispatch(*static_cast<Entrant*>(next));
}

// A preemption that finds the processor idling has nobody to preempt: the idle loop
// takes whoever has become ready as soon as the epilogues are done.
void Scheduler::resume() {
    if (idling)
        return;
    if (Entrant* current = active())
        ready_queue.enqueue(current);
    else
        console << "I have no idea who is active, thus I cannot requeue the current Thread!"
                << endl;
    exit();
}
