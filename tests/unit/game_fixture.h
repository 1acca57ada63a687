#pragma once
// A game on the simulated machine: the console rebuilt against a fresh VGA or CGA adapter,
// a clock chip whose time seeds the stones, and an updater whose pauses are recorded.
// Each halt of the idle loop delivers one clock interrupt, so a pause of n ticks shows
// up as n halts, and the clock's seconds move on with them, the first time at the first
// tick; an exit of the sleeper is ended by readying it again at its first halt.
#include <gtest/gtest.h>

#include <array>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "devices/cga_stream.h"
#include "devices/rtc.h"
#include "game/screenupdater.h"
#include "interrupts/guard.h"
#include "sync/bellringer.h"
#include "tests/sim/port_bus.h"
#include "tests/sim/rtc_chip.h"
#include "tests/sim/sim_context.h"
#include "tests/sim/sim_cpu.h"
#include "tests/sim/text_memory.h"
#include "tests/sim/vga.h"
#include "threads/guarded_organizer.h"
#include "threads/stack.h"

// The thread that calls the operations in a test; the host never runs its body.
struct Caller : Thread {
    Stack<1024> stack;
    Caller() : Thread(stack.top()) {}
    void action() override {}
};

using Screen = std::array<unsigned char, 4000>;

// Where the stone of a board cell starts on the screen, as the design places it: stated
// here apart from game/board.h, whose places the drawing tests check.
inline int sx(int column) {
    return 17 + 6 * column;
}
inline int sy(int row) {
    return 1 + 3 * row;
}

inline Screen screen_now() {
    Screen s;
    for (int i = 0; i < 4000; i++)
        s[i] = text_memory::address(0xb8000)[i];
    return s;
}

struct Game_Test : ::testing::Test {
    Simulated_VGA adapter;
    Ticking_Chip chip;
    std::optional<Attached> on_adapter, on_clock;
    Stack<4096> stack;
    std::optional<Screenupdater> game;
    Caller caller;
    Thread* sleeper = &caller;

    // Ticks of each pause, the screen at the start of each, and the exits ended.
    std::vector<int> pauses;
    std::vector<Screen> screens;
    int exits = 0;
    int ticks_in_pause = 0;
    int ticks_to_next_second = 1;
    bool own_buzzer_every_time = true;

    Screenupdater& start(bool vga = true) {
        adapter.vga = vga;
        on_adapter.emplace(adapter);
        on_clock.emplace(chip);
        chip.set_time(0x12, 0x34, 0x56);
        console.~CGA_Stream();
        new (&console) CGA_Stream;
        text_memory::scrub();
        game.emplace(stack.top());
        text_memory::scrub();
        port_bus().clear_log();
        sim_cpu().reset();
        context_log().clear();
        sim_cpu().on_halt = [this] { halted(); };
        return *game;
    }

    void sleeps_in(Thread& t) {
        sleeper = &t;
        organizer.start(t);
    }

    void halted() {
        if (!sleeper->waiting_in() && !bellringer.first()) {
            exits++; // nothing to wait for: the sleeper has left the rotation
            organizer.Scheduler::ready(*sleeper);
            return;
        }
        if (ticks_in_pause == 0)
            screens.push_back(screen_now());
        own_buzzer_every_time &= bellringer.first() == static_cast<Bell*>(sleeper);
        ticks_in_pause++;
        if (--ticks_to_next_second == 0) {
            chip.regs[0] = static_cast<unsigned char>(chip.regs[0] + 1);
            ticks_to_next_second = 512;
        }
        rtc.prologue(40);
        if (!sleeper->waiting_in()) {
            pauses.push_back(ticks_in_pause);
            ticks_in_pause = 0;
        }
    }

    // Ends what start() set up and checks that nothing is left asleep or in the guard:
    // after every test, and after each case of a table that starts afresh.
    void end_case() {
        sim_cpu().on_halt = nullptr;
        game.reset();
        on_adapter.reset();
        on_clock.reset();
        console.~CGA_Stream();
        new (&console) CGA_Stream;
        EXPECT_EQ(bellringer.first(), nullptr);
        EXPECT_TRUE(guard.avail());
    }
    void TearDown() override { end_case(); }

    // Board columns as text, rows from the top: kinds as digits.
    void set_board(const char* const columns[8]) {
        for (int c = 0; c < 8; c++)
            for (int r = 0; r < 8; r++)
                game->board[c][r] = static_cast<signed char>(columns[c][r] - '0');
    }
    std::string column(int c) const {
        std::string s;
        for (int r = 0; r < 8; r++)
            s += static_cast<char>('0' + game->board[c][r]);
        return s;
    }
};
