#include "machine/interval_timer.h"

#include "machine/io_port.h"

namespace {
const IO_Port control(0x43), channel0(0x40);
constexpr unsigned max_count = 65535;
} // namespace

void Interval_Timer::interval(int us) {
    interval_us = us;
    program(us);
}

// The input clock ticks every 838 ns. us * 1000 / 838 is computed in two halves so that
// no interval overflows 32 bits; a zero count would mean 65536, so the least count is 1.
void Interval_Timer::program(int us) {
    unsigned u = us > 0 ? static_cast<unsigned>(us) : 0;
    unsigned count = u / 838 * 1000 + u % 838 * 1000 / 838;
    if (count == 0)
        count = 1;
    parts = static_cast<int>((count + max_count - 1) / max_count);
    part_count = (count + parts / 2) / parts;
    parts_left = parts;
    arm();
}

// Control word 0x30: channel 0, low byte then high byte, mode 0, binary.
void Interval_Timer::arm() {
    control.outb(0x30);
    channel0.outb(part_count & 0xff);
    channel0.outb((part_count >> 8) & 0xff);
}

// The count was worked out when the interval was set; re-arming only reloads it.
bool Interval_Timer::expire() {
    bool over = --parts_left <= 0;
    if (over)
        parts_left = parts;
    arm();
    return over;
}
