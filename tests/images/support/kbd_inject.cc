/*
 * Writes a command and its data byte, polling status bit 1 before each; both are written even
 * after a timeout, which only the result reports.
 */
#include "tests/images/support/kbd_inject.h"

#include "machine/io_port.h"

bool kbd_status(int mask, bool set) {
    for (int i = 0; i < 1000000; i++)
        if (((IO_Port(0x64).inb() & mask) != 0) == set)
            return true;
    return false;
}

bool kbd_put(int command, int byte) {
    bool ok = kbd_status(0x02, false);
    IO_Port(0x64).outb(command);
    ok &= kbd_status(0x02, false);
    IO_Port(0x60).outb(byte);
    return ok;
}
