// The real-time clock on the emulated machine: installing the periodic interrupt, the
// time of day as the chip keeps it, and the bells it rings with the guard free.
#include "boot/kernel_entry.h"
#include "devices/rtc.h"
#include "interrupts/secure.h"
#include "machine/cpu.h"
#include "sync/bellringer.h"
#include "tests/images/support/check.h"
#include "tests/images/support/counting_rtc.h"
#include "tests/images/support/machine_state.h"

namespace {

bool valid_bcd(int value, int low, int high) {
    if ((value & 0x0f) > 9 || (value >> 4) > 9)
        return false;
    int number = (value >> 4) * 10 + (value & 0x0f);
    return number >= low && number <= high;
}

Counting_RTC clock;

struct Noting_Bell : Bell {
    volatile unsigned rang_at_check = 0;
    volatile int rings = 0;
    void ring() override {
        rang_at_check = clock.checks;
        rings = rings + 1;
    }
};

// Waits with interrupts enabled until the clock has counted target ticks, for at most
// about ten seconds of time stamps.
bool wait_for_ticks(unsigned target) {
    unsigned long long start = read_tsc();
    while (clock.ticks() < target)
        if (read_tsc() - start > (1ull << 35))
            return false;
    return true;
}

} // namespace

void kernel_main() {
    int b_before = clock.readrtcregister(11);
    clock.install();
    check((clock.readrtcregister(10) & 0x7f) == 0x27, "after install register A reads 0x27");
    check(clock.readrtcregister(11) == (b_before | 0x40),
          "register B has bit 6 set and its other bits as the firmware left them");

    int year, month, day, hour, minute, second;
    cpu.disable_int();
    clock.read_time(year, month, day, hour, minute, second);
    check(interrupts_enabled(), "read_time called with interrupts disabled returns them enabled");
    if (!(b_before & 0x04)) {
        check(valid_bcd(year, 0, 99) && valid_bcd(month, 1, 12) && valid_bcd(day, 1, 31),
              "the date comes as the chip's raw BCD");
        check(valid_bcd(hour & 0x7f, 0, 23) && valid_bcd(minute, 0, 59) && valid_bcd(second, 0, 59),
              "the time comes as the chip's raw BCD");
    }
    int again_second = second;
    for (int i = 0; i < 3 && again_second == second; i++) {
        wait_for_ticks(clock.ticks() + 512);
        int y, mo, d, h, mi;
        clock.read_time(y, mo, d, h, mi, again_second);
    }
    check(again_second != second, "the time of day moves on");

    check(wait_for_ticks(clock.ticks() + 20), "periodic clock interrupts arrive and are counted");

    // With the guard free every tick runs its epilogue at once: one check per tick.
    Noting_Bell first, second_bell, same_time;
    unsigned start;
    {
        Secure section;
        start = clock.checks;
        bellringer.add(&first, 51);
        bellringer.add(&second_bell, 102);
        bellringer.add(&same_time, 51);
    }
    check(wait_for_ticks(clock.ticks() + 110), "the clock keeps ticking with bells pending");
    check(first.rings == 1 && first.rang_at_check == start + 51,
          "a bell of 51 ticks rings at the 51st check");
    check(same_time.rings == 1 && same_time.rang_at_check == start + 51,
          "a bell for the same time rings in the same check");
    check(second_bell.rings == 1 && second_bell.rang_at_check == start + 102,
          "a bell of 102 ticks rings at the 102nd check");
    check(bellringer.first() == nullptr, "no bell is left");
    finish();
}
