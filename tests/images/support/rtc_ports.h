#pragma once
// The real-time clock's periodic interrupt, raw, beside the kernel's own 512 Hz set-up.
// The clock raises line 8 again only after register C has been read.
#include "devices/rtc.h"

// The periodic interrupt at 1024 Hz (rate 6) on, register C read so that it starts; or off.
inline void rtc_periodic(bool on) {
    if (on) {
        rtc.writertcregister(10, (rtc.readrtcregister(10) & 0xf0) | 0x06);
        rtc.writertcregister(11, rtc.readrtcregister(11) | 0x40);
        rtc.readrtcregister(12);
    } else {
        rtc.writertcregister(11, rtc.readrtcregister(11) & ~0x40);
    }
}
