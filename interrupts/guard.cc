#include "interrupts/guard.h"

#include "interrupts/gate.h"

#include "machine/cpu.h"

void Guard::post(Gate* gate) {
    cpu.disable_int();
    if (!gate->queued()) {
        gate->queued(true);
        epilogue_queue.enqueue(gate);
    }
    if (avail()) {
        enter();
        leave();
    } else {
        cpu.enable_int();
    }
}

// The queued flag is cleared before the epilogue runs, so an interrupt of the same gate
// during it queues the gate again. The empty test and the release happen with interrupts
// disabled, so no posted gate can be left behind in a free guard.
void Guard::leave() {
    cpu.disable_int();
    while (Chain* link = epilogue_queue.dequeue()) {
        Gate* gate = static_cast<Gate*>(link);
        gate->queued(false);
        cpu.enable_int();
        gate->epilogue();
        cpu.disable_int();
    }
    retne();
    cpu.enable_int();
}
