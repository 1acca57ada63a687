/*
 * Feeds bytes to the keyboard controller one at a time, waiting for each to be read before the
 * next.
 */
#include "tests/images/support/inject.h"

#include "machine/io_port.h"

namespace {
// Bounded polling, so a stuck controller yields false, not a hang.
bool wait_status(int mask, bool set) {
    for (int i = 0; i < 1000000; i++)
        if (((IO_Port(0x64).inb() & mask) != 0) == set)
            return true;
    return false;
}
} // namespace

bool inject(int byte) {
    bool ok = wait_status(0x02, false);
    IO_Port(0x64).outb(0xd2);
    ok &= wait_status(0x02, false);
    IO_Port(0x60).outb(byte);
    // Bit 0 clears once somebody reads port 0x60.
    return ok && wait_status(0x01, false);
}

bool inject_all(const int* bytes, int n) {
    bool ok = true;
    for (int i = 0; i < n; i++)
        ok &= inject(bytes[i]);
    return ok;
}

bool inject_key(int scancode) {
    // Key 0x1e gives 0x1e, then 0x9e.
    const int make_and_break[] = {scancode, scancode | 0x80};
    return inject_all(make_and_break, 2);
}
