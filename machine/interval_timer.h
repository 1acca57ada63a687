#pragma once

// Channel 0 of the 8254 as a one-shot (mode 0): each programming yields one interrupt.
// The 16-bit counter holds at most 54.9 ms, so a longer interval is run as several equal
// one-shots and counts as expired only after the last of them.
class Interval_Timer {
    int interval_us;
    int parts;
    int parts_left;
    unsigned part_count;

public:
    explicit Interval_Timer(int us) { interval(us); }
    void interval(int us);
    int interval() const { return interval_us; }
    // Called once per timer interrupt: re-arms the channel and tells whether the whole
    // interval has now run out (a new one then starts).
    bool expire();

private:
    void program(int us);
    void arm();
};
