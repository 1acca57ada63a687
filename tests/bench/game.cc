// qemu: -rtc clock=vm
// Instruction counts of the game's board and clock work under -icount shift=0, where a
// time stamp difference is the number of instructions executed in between. The board
// clean-ups set the clock chip to a time of day whose seed gives the longest clean-up
// found over every second of a day: one that ends within its second, and one whose
// cleared line comes back at once until the clock's second has changed three times.
#include "boot/kernel_entry.h"
#include "devices/cga_stream.h"
#include "devices/rtc.h"
#include "game/screenupdater.h"
#include "machine/cpu.h"
#include "tests/images/support/check.h"
#include "tests/images/support/figures.h"
#include "threads/stack.h"

namespace {
Stack<4096> stack;
Screenupdater updater(stack.top());

inline unsigned long long stamp() {
    unsigned low, high;
    asm volatile("rdtsc" : "=a"(low), "=d"(high)::"memory");
    return (static_cast<unsigned long long>(high) << 32) | low;
}

unsigned empty_pair() {
    unsigned long long t0 = stamp();
    unsigned long long t1 = stamp();
    return static_cast<unsigned>(t1 - t0);
}

// No two equal neighbours anywhere: the search runs through every length and place.
void board_without_lines() {
    for (int c = 0; c < 8; c++)
        for (int r = 0; r < 8; r++)
            updater.board[c][r] = static_cast<signed char>((c + 2 * r) % 6);
}

template <class Work> unsigned count(Work work) {
    cpu.disable_int();
    unsigned long long t0 = stamp();
    work();
    unsigned long long t1 = stamp();
    return static_cast<unsigned>(t1 - t0);
}

// The chip's time as its register B says it keeps it, BCD or binary; the SET bit holds
// the updates while the three registers are written, and the second starts anew.
void set_clock(int hour, int minute, int second) {
    int b = rtc.readrtcregister(11);
    auto encode = [b](int v) { return b & 0x04 ? v : v / 10 * 16 + v % 10; };
    rtc.writertcregister(11, b | 0x80);
    rtc.writertcregister(4, encode(hour));
    rtc.writertcregister(2, encode(minute));
    rtc.writertcregister(0, encode(second));
    rtc.writertcregister(11, b & ~0x80);
}

void clean_up(const char* what, int hour, int minute, int second) {
    set_clock(hour, minute, second);
    int clearings = 0;
    unsigned long long t0 = stamp();
    updater.fill_board();
    while (updater.find_line(false))
        clearings++;
    unsigned long long t1 = stamp();
    debug_print(what);
    debug_print(": ");
    debug_number(clearings);
    debug_print(" lines cleared, ");
    debug_number(static_cast<unsigned>((t1 - t0) / 1000));
    debug_print(" thousand instructions\n");
}
} // namespace

void kernel_main() {
    cpu.disable_int();
    unsigned empty = smallest(empty_pair);
    figure("empty rdtsc pair (instructions)", empty);

    updater.reset();
    board_without_lines();
    figure("draw_board, VGA (instructions)",
           smallest([] { return count([] { updater.draw_board(); }); }) - empty);
    figure("find_line on a board without lines (instructions)",
           smallest([] { return count([] { updater.find_line(false); }); }) - empty);
    figure("one period: lock, count, status values, release (instructions)",
           smallest([] {
               updater.time_left = 60;
               return count([] { updater.period(); });
           }) - empty);
    updater.selected = true;
    figure("one period with the selected stone's frame redrawn (instructions)",
           smallest([] {
               updater.time_left = 60;
               return count([] { updater.period(); });
           }) - empty);
    figure("fill_board (instructions)",
           smallest([] { return count([] { updater.fill_board(); }); }) - empty);

    clean_up("longest clean-up within one second (05:50:19)", 5, 50, 19);
    clean_up("longest clean-up across seconds (01:57:27)", 1, 57, 27);
    finish();
}
