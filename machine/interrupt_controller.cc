#include "machine/interrupt_controller.h"

#include "machine/io_port.h"

namespace {
const IO_Port master_command(0x20), master_data(0x21), slave_command(0xa0), slave_data(0xa1);
constexpr unsigned char cascade = 1 << 2;
} // namespace

// The slave's requests reach the processor only through the cascade line 2.
void Interrupt_Controller::unmask(int irq) {
    if (irq < 0 || irq > 15)
        return;
    if (irq <= 7) {
        master_mask &= ~(1 << irq);
    } else {
        master_mask &= ~cascade;
        slave_mask &= ~(1 << (irq - 8));
    }
    write_masks();
}

void Interrupt_Controller::mask(int irq) {
    if (irq < 0 || irq > 15)
        return;
    if (irq <= 7) {
        master_mask |= 1 << irq;
    } else {
        slave_mask |= 1 << (irq - 8);
        if (slave_mask == 0xff)
            master_mask |= cascade;
    }
    write_masks();
}

// Non-specific EOI to both controllers, slave first. In automatic-EOI mode they have
// already cleared their in-service bits; the commands are kept for any other mode.
void Interrupt_Controller::end_of_interrupt() {
    slave_command.outb(0x20);
    master_command.outb(0x20);
}

void Interrupt_Controller::write_masks() {
    master_data.outb(master_mask);
    slave_data.outb(slave_mask);
}
