#pragma once
#include "devices/rtc.h"

// The clock with its checks of the bells counted. A tick that arrives while the check
// before it still rings (a loaded host delivers late ticks in bursts) moves the tick
// count, not the checks: the bells are judged by the check they ring in.
struct Counting_RTC : RTC {
    volatile unsigned checks = 0;
    void epilogue() override {
        checks = checks + 1;
        RTC::epilogue();
    }
};
