#pragma once
// Two cascaded 8259A behind ports 0x20/0x21 and 0xA0/0xA1: the initialisation words,
// masks, end-of-interrupt commands and the OCW3 choice of request or in-service register
// for reads of the command port. Fixed priorities, line 0 (of each) highest; inputs are
// edge-triggered, a request latched by a rising edge and dropped when its line falls
// before the acknowledge. The slave's output drives master input 2, and on an acknowledge
// of that input the slave answers when its ICW3 names input 2 (else the bus reads 0xFF).
// A controller that finds no request at its acknowledge answers with its line 7 and sets
// no in-service bit: the spurious interrupt.
#include "tests/sim/port_bus.h"

class PIC_8259 : public Simulated_Device {
public:
    struct Chip {
        int irr = 0, isr = 0, imr = 0, base = 0, icw3 = 0;
        bool automatic_eoi = false, read_isr = false, wants_icw4 = false;
        int next_icw = 0; // 2..4 while initialising, else 0
        int highest_request() const;
        int acknowledge();
        bool output() const;
        void command(int value);
        void data(int value);
    };
    Chip master, slave;

    void raise(int line);
    void lower(int line);
    // The processor's interrupt request: the master's output.
    bool requesting() const { return master.output(); }
    // The processor's acknowledge: the vector the controllers put on the bus. A line given
    // as vanishing falls after the master has chosen and before the slave does.
    int acknowledge(int vanishing = -1);

    bool read(int port, int& value) override;
    bool write(int port, int value) override;

private:
    int levels = 0;
    bool slave_output = false;
    Chip* chip_at(int port);
    void update();
};
