#pragma once

// The two cascaded 8259A after start-up. The masks are only ever written, never read
// back, so the driver keeps copies and writes both registers on every change.
class Interrupt_Controller {
    unsigned char master_mask;
    unsigned char slave_mask;

public:
    Interrupt_Controller() : master_mask(0xff), slave_mask(0xff) {}
    void unmask(int irq);
    void mask(int irq);
    // Ends the interrupt of line irq as the controllers' modes need.
    void end_of_interrupt(int irq);
    // An interrupt on line irq that no device can have raised.
    bool spurious(int irq) const;

private:
    void write_masks();
};

extern Interrupt_Controller interrupt_controller;
