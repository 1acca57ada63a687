#pragma once
// An MC146818 behind index port 0x70 and data port 0x71: 64 registers, register A's
// update-in-progress flag reported for a scripted number of reads, register C cleared
// by reading, C and D read-only.
#include "tests/sim/port_bus.h"

class RTC_Chip : public Simulated_Device {
public:
    unsigned char regs[64] = {};
    int index = 0;
    bool nmi_disabled = false; // bit 7 of the last index write
    // Reads of register A that still report an update in progress.
    int update_reads = 0;
    // Time and date registers read while an update was in progress.
    int torn_reads = 0;
    // Every register reads 0xFF, as with no chip at all. So that a reader waiting for the
    // update flag without a bound ends the test instead of hanging it, the chip comes back
    // after a million reads of register A, with gave_up set.
    bool dead = false;
    bool gave_up = false;
    int reads_of_a = 0;

    bool read(int port, int& value) override;
    bool write(int port, int value) override;
};

// A clock whose seconds register moves on after every `reads_per_second` reads of it;
// read_time reads the seconds once per call. 0 keeps the clock standing.
struct Ticking_Chip : RTC_Chip {
    int reads_per_second = 0;
    int second_reads = 0;
    bool read(int port, int& value) override {
        bool seconds = port == 0x71 && index == 0;
        bool mine = RTC_Chip::read(port, value);
        if (seconds && reads_per_second && ++second_reads % reads_per_second == 0)
            regs[0] = static_cast<unsigned char>(regs[0] + 1);
        return mine;
    }
    void set_time(int hour, int minute, int second) {
        regs[4] = static_cast<unsigned char>(hour);
        regs[2] = static_cast<unsigned char>(minute);
        regs[0] = static_cast<unsigned char>(second);
    }
};
