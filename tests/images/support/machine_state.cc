/*
 * Programs timer channel 0 through one shared routine.
 */
#include "tests/images/support/machine_state.h"

#include "machine/io_port.h"

namespace {
void pit_program(int mode, unsigned count) {
    // 0x30 announces low byte, then high byte; mode 2 gives 0x34.
    IO_Port(0x43).outb(0x30 | mode << 1);
    IO_Port(0x40).outb(count & 0xff);
    IO_Port(0x40).outb((count >> 8) & 0xff);
}
} // namespace

void pit_one_shot(unsigned count) {
    pit_program(0, count);
}

void pit_periodic(unsigned count) {
    pit_program(2, count);
}
