#include "devices/watch.h"

#include "interrupts/gate_table.h"
#include "interrupts/guard.h"
#include "machine/interrupt_controller.h"
#include "machine/interrupt_numbers.h"
#include "threads/guarded_organizer.h"

// The gate goes in before the line is opened, so the line never fires into the fault gate.
void Watch::start() {
    interval(interval());
    gate_table.attach(TIMER_VECTOR, this);
    interrupt_controller.unmask(TIMER_LINE);
}

// Re-arming first: the next slice is measured from here.
void Watch::prologue(unsigned) {
    bool slice_over = expire();
    interrupt_controller.end_of_interrupt(TIMER_LINE);
    if (slice_over)
        guard.post(this);
}

// Already inside the guard: the unguarded resume.
void Watch::epilogue() {
    organizer.Organizer::resume();
}
