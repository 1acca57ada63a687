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
