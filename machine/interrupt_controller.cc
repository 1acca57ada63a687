#include "machine/interrupt_controller.h"

#include "machine/interrupt_numbers.h"
#include "machine/io_port.h"

namespace {
const IO_Port master_command(PIC_MASTER_COMMAND), master_data(PIC_MASTER_DATA),
    slave_command(PIC_SLAVE_COMMAND), slave_data(PIC_SLAVE_DATA);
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

// Non-specific EOI to both controllers, slave first. In automatic-EOI mode they have
// already cleared their in-service bits; the commands are kept for any other mode.
void Interrupt_Controller::end_of_interrupt() {
    slave_command.outb(PIC_EOI);
    master_command.outb(PIC_EOI);
}

void Interrupt_Controller::write_masks() {
    master_data.outb(master_mask);
    slave_data.outb(slave_mask);
}
