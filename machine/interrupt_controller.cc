#include "machine/interrupt_controller.h"

#include "machine/interrupt_numbers.h"
#include "machine/io_port.h"

namespace {
const IO_Port master_data(PIC_MASTER_DATA), slave_command(PIC_SLAVE_COMMAND),
    slave_data(PIC_SLAVE_DATA);
constexpr unsigned char cascade = 1 << CASCADE_LINE;
constexpr int first_slave_line = PIC_SLAVE_FIRST_VECTOR - PIC_MASTER_FIRST_VECTOR;
} // namespace

// The slave's requests reach the processor only through the cascade line 2.
void Interrupt_Controller::unmask(int irq) {
    if (irq < 0 || irq >= PIC_LINES)
        return;
    if (irq < first_slave_line) {
        master_mask &= ~(1 << irq);
    } else {
        master_mask &= ~cascade;
        slave_mask &= ~(1 << (irq - first_slave_line));
    }
    write_masks();
}

void Interrupt_Controller::mask(int irq) {
    if (irq < 0 || irq >= PIC_LINES)
        return;
    if (irq < first_slave_line) {
        master_mask |= 1 << irq;
    } else {
        slave_mask |= 1 << (irq - first_slave_line);
        if (slave_mask == 0xff)
            master_mask |= cascade;
    }
    write_masks();
}

// The master, in automatic mode, ends its interrupts itself when the processor acknowledges
// them, a slave line's passage through input 2 included. The slave keeps a line in service,
// holding back its lower lines, until it gets this non-specific EOI; slave prologues send it
// before interrupts are enabled again, so the bit it clears is their own.
void Interrupt_Controller::end_of_interrupt(int irq) {
    if (irq >= first_slave_line && irq < PIC_LINES)
        slave_command.outb(PIC_EOI);
}

// A masked line raises nothing, so lines 7 and 15 interrupt only spuriously while masked.
// The in-service register cannot tell instead: the master, in automatic mode, clears the
// bit of a real line 7 during the acknowledge as well.
bool Interrupt_Controller::spurious(int irq) const {
    if (irq == MASTER_SPURIOUS_LINE)
        return master_mask & (1 << irq);
    if (irq == SLAVE_SPURIOUS_LINE)
        return slave_mask & (1 << (irq - first_slave_line));
    return false;
}

void Interrupt_Controller::write_masks() {
    master_data.outb(master_mask);
    slave_data.outb(slave_mask);
}
