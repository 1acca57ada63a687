#pragma once
// The slave controller's request and in-service registers, raw: OCW3 chooses which one a
// read of its command port returns; the request register is left chosen, as after start-up.
#include "machine/io_port.h"

inline int slave_register(int ocw3) {
    IO_Port(0xa0).outb(ocw3);
    int value = IO_Port(0xa0).inb();
    IO_Port(0xa0).outb(0x0a);
    return value;
}

inline int slave_request() {
    return slave_register(0x0a);
}
inline int slave_in_service() {
    return slave_register(0x0b);
}
