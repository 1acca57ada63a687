#pragma once
// The real-time clock's registers, raw: an index to port 0x70, the value through 0x71.
// The clock raises line 8 again only after register C has been read.
#include "machine/io_port.h"

inline int rtc_register(int index) {
    IO_Port(0x70).outb(index);
    return IO_Port(0x71).inb();
}

inline void rtc_write(int index, int value) {
    IO_Port(0x70).outb(index);
    IO_Port(0x71).outb(value);
}
