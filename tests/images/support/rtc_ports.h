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

// The periodic interrupt at 1024 Hz (rate 6) on, register C read so that it starts; or off.
inline void rtc_periodic(bool on) {
    if (on) {
        rtc_write(0x0a, (rtc_register(0x0a) & 0xf0) | 0x06);
        rtc_write(0x0b, rtc_register(0x0b) | 0x40);
        rtc_register(0x0c);
    } else {
        rtc_write(0x0b, rtc_register(0x0b) & ~0x40);
    }
}
