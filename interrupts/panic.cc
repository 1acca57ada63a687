#include "interrupts/panic.h"

#include "devices/cga_stream.h"
#include "interrupts/guard.h"
#include "machine/cpu.h"
#include "machine/interrupt_controller.h"
#include "machine/interrupt_numbers.h"

namespace {
constexpr unsigned char fault_colour = 0x4e;
}

// Returning from a processor exception would run the faulting instruction again at once,
// so for vectors 0..31 the machine stops on the display instead. It keeps the guard and
// accepts interrupts, so prologues still run (Ctrl+Alt+Del reboots) but no epilogue and
// no thread switch can draw over the display. A spurious interrupt passes without effect: a
// spurious 15 came through master input 2, ended as the master's mode needs, while the slave
// set nothing in service and so gets no end of interrupt.
void Panic::prologue(unsigned vector) {
    int line = static_cast<int>(vector) - PIC_MASTER_FIRST_VECTOR;
    if (interrupt_controller.spurious(line)) {
        if (line == SLAVE_SPURIOUS_LINE)
            interrupt_controller.end_of_interrupt(CASCADE_LINE);
        return;
    }
    bool trap = vector < EXCEPTION_VECTORS;
    console.show_fault(trap ? "Unexpected Trap: " : "Unexpected Interrupt: ");
    unsigned n = trap ? vector : vector - PIC_MASTER_FIRST_VECTOR;
    char tens = static_cast<char>('0' + n / 10);
    char ones = static_cast<char>('0' + n % 10);
    console.print(&tens, 1, fault_colour);
    console.print(&ones, 1, fault_colour);
    if (vector >= PIC_MASTER_FIRST_VECTOR && vector < PIC_MASTER_FIRST_VECTOR + PIC_LINES)
        interrupt_controller.end_of_interrupt(static_cast<int>(n));
    if (trap) {
        guard.enter();
        for (;;) {
            cpu.enable_int();
            cpu.halt();
        }
    }
}
