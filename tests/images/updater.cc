// build: optimised
// machine: fast
// The game's clock on the real machine: the updater thread counts down with the real
// clock's ticks beside a tester that plays the game thread's part (it takes screen_lock
// for every change of the state). The tester wakes at every tick and notes the tick at
// which each countdown shows; 512 ticks are one second of the machine's time. For the
// blink it holds the lock and hands it over for each period, at ticks it chooses.
#include "boot/kernel_entry.h"
#include "devices/cga_stream.h"
#include "devices/rtc.h"
#include "game/board.h"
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
    int x = screen_x(updater.cursor_column) - 1, y = screen_y(updater.cursor_row);
    return text[2 * (screen_columns * y + x) + 1];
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
    unsigned next_countdown(unsigned limit) {
        int before = time_left();
        unsigned start = rtc.ticks();
        while (rtc.ticks() - start < limit) {
            sleep_for(2);
            if (time_left() != before)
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

    // With screen_lock held, sleeps a tick at a time until the updater, woken for its
    // period, waits for the lock at the tick `place` ticks into a span (any tick when
    // `place` is negative). False if that takes more than 1024 ticks.
    bool updater_waits(int place) {
        unsigned start = rtc.ticks();
        while (rtc.ticks() - start < 1024) {
            if (updater.waiting_in() == &screen_lock &&
                (place < 0 || (rtc.ticks() & 0xff) == unsigned(place)))
                return true;
            sleep_for(2);
        }
        return false;
    }

    // One period of the updater, run by handing it the held screen_lock: the semaphore
    // gives the lock back to the tester only when the period is over, so the updater read
    // the clock for its frame at a tick from `first` to `last`.
    struct Draw {
        unsigned first, last;
        bool counted;
        unsigned char colour;
    };
    Draw hand_over() {
        int before = updater.time_left;
        Draw d;
        d.first = rtc.ticks();
        screen_lock.v();
        screen_lock.p();
        d.last = rtc.ticks();
        d.counted = updater.time_left == before - 1;
        d.colour = cursor_frame_colour();
        return d;
    }

    // What the tester knows of the updater's blink: the span it noted at its last turn
    // and the colour it shows, and how the frames judged so far went.
    struct Blink {
        bool known = false;
        unsigned span = 0;
        unsigned char colour = 0;
        int changes = 0, kept = 0, wrong = 0, straddles = 0;

        // The updater turns the colour when it reads a tick of a later span than the one
        // it noted, and then notes that span. A draw whose ticks lie in two spans is not
        // counted, but it must turn if it noted an earlier span than both, and if it noted
        // the first of the two, a turn or none tells which one it read.
        void judge(const Draw& d) {
            unsigned from = d.first >> 8, to = d.last >> 8;
            bool turned = d.colour != colour;
            straddles += from != to;
            if (!d.counted || (d.colour != 1 && d.colour != 2)) {
                wrong++;
                known = false;
            } else if (!known) {
                known = from == to;
                span = from;
            } else if (from == to) {
                if ((from != span) != turned)
                    wrong++;
                else if (turned)
                    changes++;
                else
                    kept++;
                span = from;
            } else if (!turned) {
                wrong += span != from;
            } else {
                known = span == from && to == from + 1;
                span = to;
            }
            colour = d.colour;
        }
    } blink_state;

    // The updater's first frame is drawn `place` ticks into a span; at 192-tick periods,
    // counted from the end of each period, the next ones fall about 192, 128 and 64 ticks
    // into their spans, then `place` again. Each frame must show the colour of the last
    // one if it was drawn in the same span, and the other one if not; draws go on until
    // both have been seen.
    void blink_case(unsigned place, const char* what) {
        Blink& b = blink_state;
        b.changes = b.kept = b.wrong = b.straddles = 0;
        // Time for the longest case: the game must not end in it.
        updater.time_left = 120;
        bool waits = updater_waits(int(place));
        debug_print("  places in the span:");
        for (int draws = 0; waits && draws < 16 && (b.changes < 3 || b.kept < 1); draws++) {
            if (draws > 0) {
                sleep_for(int(updater.delay));
                waits = updater_waits(-1);
                if (!waits)
                    break;
            }
            Draw d = hand_over();
            debug_print(" ");
            debug_number(d.first & 0xff);
            b.judge(d);
        }
        debug_print("\n");
        report("colour changes at a new span", b.changes);
        report("colour kept within a span", b.kept);
        report("draws across a span boundary", b.straddles);
        check(waits && b.wrong == 0 && b.changes >= 3 && b.kept >= 1, what);
    }

    void blink() {
        static constexpr struct {
            unsigned place;
            const char* what;
        } cases[] = {
            {0, "a selected frame turns between blue and green with each span, drawn from tick 0"},
            {1, "and drawn from tick 1 of a span"},
            {2, "and from tick 2"},
            {3, "and from tick 3"},
            {64 + 2, "and from tick 66"},
            {128 + 3, "and from tick 131"},
            {192 + 1, "and from tick 193"},
            {63, "and from tick 63, whose next frame is due at the last tick of its span"},
            {255, "and from tick 255, the last of a span"},
        };
        screen_lock.p();
        updater.selected = true;
        for (const auto& c : cases)
            blink_case(c.place, c.what);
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
