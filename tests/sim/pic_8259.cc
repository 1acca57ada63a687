/*
 * A rising line sets a bit in its chip's irr, which reaches the chip's output if it is unmasked
 * and outranks what is in service. An acknowledge moves the winner into isr, where it blocks its
 * own and lower priorities until cleared, unless the chip ends interrupts itself. Changes to lines
 * or registers finish with update(), which carries the slave's output to the master.
 */
#include "tests/sim/pic_8259.h"

namespace {
int lowest_bit(int bits) {
    for (int i = 0; i < 8; i++)
        if (bits & (1 << i))
            return i;
    return -1;
}
} // namespace

int PIC_8259::Chip::highest_request() const {
    int request = lowest_bit(irr & ~imr);
    int in_service = lowest_bit(isr);
    return request >= 0 && (in_service < 0 || request < in_service) ? request : -1;
}

bool PIC_8259::Chip::output() const {
    return highest_request() >= 0;
}

void PIC_8259::Chip::command(int value) {
    if (value & 0x10) {
        // The record of line levels is left alone, so a line that is still high must fall and rise
        // before it requests again.
        irr = isr = imr = 0;
        automatic_eoi = read_isr = false;
        wants_icw4 = value & 0x01;
        next_icw = 2;
    } else if ((value & 0x18) == 0x08) {
        if (value & 0x02)
            read_isr = value & 0x01;
    } else if ((value >> 5) == 1) {
        int line = lowest_bit(isr);
        if (line >= 0)
            isr &= ~(1 << line);
    } else if ((value >> 5) == 3) {
        isr &= ~(1 << (value & 7));
    }
}

void PIC_8259::Chip::data(int value) {
    switch (next_icw) {
    case 2:
        base = value & 0xf8;
        next_icw = 3;
        break;
    case 3:
        icw3 = value;
        next_icw = wants_icw4 ? 4 : 0;
        break;
    case 4:
        automatic_eoi = value & 0x02;
        next_icw = 0;
        break;
    default:
        imr = value;
    }
}

void PIC_8259::raise(int line) {
    int bit = 1 << line;
    if (!(levels & bit)) {
        levels |= bit;
        (line < 8 ? master.irr : slave.irr) |= 1 << (line & 7);
    }
    update();
}

void PIC_8259::lower(int line) {
    levels &= ~(1 << line);
    (line < 8 ? master.irr : slave.irr) &= ~(1 << (line & 7));
    update();
}

// The chip's highest request goes in service (unless it ends its interrupts itself); no
// request left means the spurious line 7. Returns the line.
int PIC_8259::Chip::acknowledge() {
    int line = highest_request();
    if (line < 0)
        return 7;
    irr &= ~(1 << line);
    if (!automatic_eoi)
        isr |= 1 << line;
    return line;
}

int PIC_8259::acknowledge(int vanishing) {
    bool found = master.highest_request() >= 0;
    int line = master.acknowledge();
    if (found && vanishing >= 0)
        lower(vanishing);
    int vector;
    if (line != 2 || !(master.icw3 & 0x04))
        vector = master.base + line;
    else if (slave.icw3 != 2)
        vector = 0xff;
    else
        vector = slave.base + slave.acknowledge();
    update();
    return vector;
}

// Master input 2 follows the slave's output: a rising edge latches it, a fall drops it.
void PIC_8259::update() {
    bool out = slave.output();
    // Comparing with the previous output keeps a slave that stays high from latching again after
    // the master took the request.
    if (out && !slave_output)
        master.irr |= 0x04;
    if (!out)
        master.irr &= ~0x04;
    slave_output = out;
}

PIC_8259::Chip* PIC_8259::chip_at(int port) {
    return port == 0x20 || port == 0x21 ? &master : port == 0xa0 || port == 0xa1 ? &slave : nullptr;
}

bool PIC_8259::read(int port, int& value) {
    Chip* chip = chip_at(port);
    if (!chip)
        return false;
    value = port & 1 ? chip->imr : chip->read_isr ? chip->isr : chip->irr;
    return true;
}

bool PIC_8259::write(int port, int value) {
    Chip* chip = chip_at(port);
    if (!chip)
        return false;
    if (port & 1)
        chip->data(value);
    else
        chip->command(value);
    update();
    return true;
}
