#pragma once
#include "interrupts/gate.h"

// The MC146818 real-time clock: its 512 Hz periodic interrupt ticks the bellringer,
// and its registers give the time of day as the firmware keeps it.
class RTC : public Gate {
    volatile unsigned tick_count;

public:
    RTC() : tick_count(0) {}
    virtual ~RTC() {}
    RTC(const RTC&) = delete;
    RTC& operator=(const RTC&) = delete;

    int readrtcregister(int reg);
    void writertcregister(int reg, int value);
    void install();
    void prologue(unsigned vector) override;
    void epilogue() override REQUIRES(guard);
    // Raw register values: BCD or binary, 12- or 24-hour, as register B says. A chip that
    // never ends its update (a missing one reads 0xFF) gives what its registers read.
    void read_time(int& year, int& month, int& day, int& hour, int& minute, int& second);
    unsigned ticks() const { return tick_count; }
};

extern RTC rtc;
