// The game's clock on the real machine: the updater thread counts down with the real
// clock's ticks beside a tester that plays the game thread's part (it takes screen_lock
// for every change of the state). The tester wakes at every tick and notes the tick at
// which each countdown shows; 512 ticks are one second of the machine's time.
#include "boot/kernel_entry.h"
#include "devices/cga_stream.h"
#include "devices/rtc.h"
#include "game/screenupdater.h"
#include "sync/guarded_semaphore.h"
#include "tests/images/support/check.h"
#include "tests/images/support/clocked_start.h"
#include "threads/guarded_organizer.h"
#include "threads/stack.h"
#include "threads/thread.h"

namespace {

Stack<16384> updater_stack;
Screenupdater updater(updater_stack.top());

volatile unsigned char* const text = reinterpret_cast<volatile unsigned char*>(0xb8000);

int time_left() {
    screen_lock.p();
    int t = updater.time_left;
    screen_lock.v();
    return t;
}

// The colour of the cursor frame, read at its left edge.
unsigned char cursor_frame_colour() {
    int x = 17 + 6 * updater.cursor_column - 1, y = 1 + 3 * updater.cursor_row;
    return text[2 * (80 * y + x) + 1];
}

void report(const char* what, unsigned value) {
    debug_print("  ");
    debug_print(what);
    debug_print(": ");
    debug_number(value);
    debug_print("\n");
}

// What the game thread does before it readies the updater for a game.
void new_game() {
    updater.reset();
    updater.fill_board();
    while (updater.find_line(false)) {
    }
    console.clear(7);
    updater.draw_status();
    updater.draw_board();
    updater.draw_cursor();
}

struct Tester : Thread {
    Stack<8192> stack;
    Tester() : Thread(stack.top()) {}

    // Sleeps a tick at a time until the countdown moves on; returns the tick it showed at.
    // Gives up after `limit` ticks and returns 0.
    unsigned next_countdown(unsigned limit, unsigned char* colour = nullptr) {
        int before = time_left();
        unsigned start = rtc.ticks();
        while (rtc.ticks() - start < limit) {
            sleep_for(2);
            screen_lock.p();
            bool moved = updater.time_left != before;
            if (moved && colour)
                *colour = cursor_frame_colour();
            screen_lock.v();
            if (moved)
                return rtc.ticks();
        }
        return 0;
    }

    // The mean of `count` periods in ticks, judged against the period's ticks within 3 %.
    void periods(int count, unsigned ms, const char* what) {
        unsigned want = ms * 512 / 1000;
        unsigned first = next_countdown(4 * want);
        unsigned last = first;
        for (int i = 0; i < count && last; i++)
            last = next_countdown(4 * want);
        unsigned mean = first && last ? (last - first) / count : 0;
        report("mean period in ticks", mean);
        check(mean * 100 >= want * 97 && mean * 100 <= want * 103, what);
    }

    void blink() {
        screen_lock.p();
        updater.selected = true;
        screen_lock.v();
        int changes = 0, kept = 0, wrong = 0;
        unsigned char colour = 0, previous = 0;
        unsigned previous_span = 0;
        for (int i = 0; i < 12; i++) {
            unsigned at = next_countdown(1024, &colour);
            if (colour != 1 && colour != 2)
                wrong++;
            // The cursor was drawn a tick or two before the tester saw it: a period that
            // ends next to a span boundary says nothing about which span it drew in.
            unsigned span = at >> 8;
            bool clear = (at & 0xff) >= 3;
            if (i > 0 && clear && previous_span) {
                if (span != previous_span)
                    changes += colour != previous;
                else
                    kept += colour == previous;
                if ((span != previous_span) != (colour != previous))
                    wrong++;
            }
            previous = colour;
            previous_span = clear ? span : 0;
        }
        report("colour changes at a new span", changes);
        report("colour kept within a span", kept);
        check(wrong == 0 && changes >= 3 && kept >= 1,
              "a selected stone's frame turns between blue and green with each 256 ticks");
        screen_lock.p();
        updater.selected = false;
        screen_lock.v();
    }

    void exit_and_resume() {
        screen_lock.p();
        updater.time_left = 1;
        screen_lock.v();
        unsigned over = next_countdown(1024);
        check(over && time_left() == 0, "the last period ends the game");
        check(text[2 * (80 * 7 + 40)] == 223 && text[2 * (80 * 7 + 40) + 1] == 31,
              "the game-over band is on the screen");
        sleep_for(1500);
        check(time_left() == 0, "the exited updater counts no more");

        new_game();
        unsigned readied = rtc.ticks();
        organizer.ready(updater);
        unsigned first = next_countdown(1024);
        report("ticks from ready to the first countdown", first - readied);
        check(first && updater.time_left == 119 && first - readied >= 250 && first - readied <= 270,
              "readied again, it goes on and counts one period later");
        periods(3, 500, "and keeps its 500 ms period");
    }

    void action() override {
        new_game();
        unsigned readied = rtc.ticks();
        organizer.ready(updater);
        while (time_left() == 120 && rtc.ticks() - readied < 1024)
            sleep_for(2);
        unsigned first = rtc.ticks() - readied;
        report("ticks from the first ready to the first countdown", first);
        check(time_left() == 119 && first <= 64,
              "in a first game the first countdown comes at once, not a period later");
        periods(6, 500, "level 1 counts down every 500 ms");

        screen_lock.p();
        updater.lines_eliminated = 25;
        screen_lock.v();
        unsigned rise = next_countdown(4096);
        check(rise && updater.level == 2 && updater.delay == 375, "25 lines raise the level");
        periods(6, 375, "level 2 counts down every 375 ms");
        blink();
        exit_and_resume();
        finish();
    }
} tester;

} // namespace

void kernel_main() {
    clocked_start(tester, rtc);
}
