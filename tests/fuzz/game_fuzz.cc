// The game's rules through the real Rowbreaker and Screenupdater on the simulated machine:
// any board, cleaned up as a new game is, then any sequence of keys and of the updater's
// periods (level rises included). A reference of the rules, written apart from the game's
// code, plays along with the same stones: the clock's seconds move on after so many reads,
// and each new generator of stones takes its seed from one read, in both.
#include <cstring>

#include "devices/cga_stream.h"
#include "devices/rtc.h"
#include "game/random.h"
#include "game/rowbreaker.h"
#include "sync/bellringer.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/sim/rtc_chip.h"
#include "tests/sim/vga.h"
#include "threads/guarded_organizer.h"

namespace {

const char* no_line = "after every move and every clean-up no line of 3 stands";
const char* kinds = "every stone is one of the seven kinds";
const char* rules = "the score and the time change exactly as the rules say";
const char* ends = "the clean-up ends";

constexpr int clean_up_bound = 100000;

// The rules, for the reference: a game's state and what keys and periods do to it.
struct Reference {
    signed char board[8][8];
    int column = 0, row = 0;
    bool selected = false;
    unsigned delay = 500, lines = 0;
    int score = 0, level = 1, time_left = 120;
    // The clock as the reference sees it.
    int hour = 0, minute = 0, second = 0, reads_per_second = 1, reads = 0;

    unsigned seed() {
        unsigned s = unsigned(second) + 3600u * unsigned(hour) + 60u * unsigned(minute);
        if (++reads % reads_per_second == 0)
            second = (second + 1) & 0xff;
        return s;
    }

    bool equal(int c, int r, int dc, int dr, int length) const {
        for (int k = 1; k < length; k++)
            if (board[c + k * dc][r + k * dr] != board[c][r])
                return false;
        return true;
    }

    void refill(int c, int r, int length, bool horizontal) {
        Random random(seed());
        if (horizontal) {
            for (int k = 0; k < length; k++) {
                for (int y = r; y > 0; y--)
                    board[c + k][y] = board[c + k][y - 1];
                board[c + k][0] = static_cast<signed char>(random.next() % 7);
            }
        } else {
            for (int y = r + length - 1; y >= length; y--)
                board[c][y] = board[c][y - length];
            for (int k = 0; k < length; k++)
                board[c][k] = static_cast<signed char>(random.next() % 7);
        }
    }

    // The longest line first, a row before a column, leftmost, then topmost.
    int clear_line(bool counted) {
        for (int length = 6; length >= 3; length--)
            for (int horizontal = 1; horizontal >= 0; horizontal--)
                for (int c = 0; c <= (horizontal ? 8 - length : 7); c++)
                    for (int r = 0; r <= (horizontal ? 7 : 8 - length); r++)
                        if (equal(c, r, horizontal, !horizontal, length)) {
                            lines += counted;
                            refill(c, r, length, horizontal);
                            return length;
                        }
        return 0;
    }

    void clean_up() {
        for (int i = 0; i < clean_up_bound && clear_line(false); i++) {
        }
    }

    void fill() {
        Random random(seed());
        for (auto& col : board)
            for (signed char& cell : col)
                cell = static_cast<signed char>(random.next() % 7);
    }

    void swap(int c, int r) {
        signed char kept = board[column][row];
        board[column][row] = board[c][r];
        board[c][r] = kept;
    }

    void key(int scancode) {
        const int up = 72, down = 80, left = 75, right = 77, select = 57;
        if (selected) {
            int c = -1, r = -1;
            if (scancode == left && column > 0)
                c = column - 1, r = row;
            if (scancode == up && row > 0)
                c = column, r = row - 1;
            if (scancode == right && column <= 6)
                c = column + 1, r = row;
            if (scancode == down && row <= 6)
                c = column, r = row + 1;
            if (c >= 0) {
                swap(c, r);
                int n = clear_line(true);
                if (n == 0) {
                    score -= 100;
                    swap(c, r);
                }
                for (bool first = true; n; n = clear_line(true), first = false) {
                    score += int(unsigned(n) * (first ? 10000u : 20000u) / delay);
                    time_left += 8 * n;
                }
                selected = false;
            }
        } else {
            if (scancode == left)
                column = (column + 7) % 8;
            if (scancode == up)
                row = (row + 7) % 8;
            if (scancode == right)
                column = (column + 1) % 8;
            if (scancode == down)
                row = (row + 1) % 8;
        }
        if (scancode == select)
            selected = !selected;
    }

    void status() {
        if (time_left > 120) {
            score += time_left - 120;
            time_left = 120;
        }
    }

    void period() {
        time_left--;
        score++;
        if (lines >= 25u * unsigned(level)) {
            level++;
            fill();
            clean_up();
            score += time_left;
            delay = delay * 3 / 4 < 1 ? 1 : delay * 3 / 4;
            time_left = 120;
            status();
        }
        status();
    }
};

bool line_at(const signed char (&board)[8][8]) {
    for (int c = 0; c < 8; c++)
        for (int r = 0; r < 8; r++) {
            if (c <= 5 && board[c][r] == board[c + 1][r] && board[c][r] == board[c + 2][r])
                return true;
            if (r <= 5 && board[c][r] == board[c][r + 1] && board[c][r] == board[c][r + 2])
                return true;
        }
    return false;
}

struct Game {
    Game(Fuzz_Input& input, Ticking_Chip& clock) : in(input), chip(clock) {}
    Fuzz_Input& in;
    Ticking_Chip& chip;
    Screenupdater& state = ::game.updater;
    Reference ref;
    Thread* sleeper = &::game;

    // A pause of the sleeper: each halt is one clock tick, until its buzzer rings.
    void halted() {
        if (!sleeper->waiting_in() && !bellringer.first()) {
            organizer.Scheduler::ready(*sleeper);
            return;
        }
        rtc.prologue(40);
    }

    void runs(Thread& t) {
        sleeper = &t;
        organizer.start(t);
    }

    void begin() {
        ref.hour = in.byte();
        ref.minute = in.byte();
        ref.second = in.byte();
        chip.set_time(ref.hour, ref.minute, ref.second);
        ref.reads_per_second = chip.reads_per_second = 1 + in.below(8);
        chip.second_reads = 0;
        state.reset();
        int rises = in.below(8);
        for (int k = 0; k < rises; k++)
            state.delay = state.delay * 3 / 4;
        state.level = 1 + rises;
        state.lines_eliminated = 25u * unsigned(rises) + unsigned(in.below(26));
        state.score = in.byte() * 100 - 10000;
        state.time_left = 1 + in.below(160);
        for (auto& column : state.board)
            for (signed char& cell : column)
                cell = static_cast<signed char>(in.below(7));
        std::memcpy(ref.board, state.board, sizeof ref.board);
        ref.delay = state.delay;
        ref.level = state.level;
        ref.lines = state.lines_eliminated;
        ref.score = state.score;
        ref.time_left = state.time_left;
        runs(::game);
        int cleared = 0;
        while (state.find_line(false))
            PROPERTY(++cleared < clean_up_bound, ends);
        ref.clean_up();
        check();
    }

    void check() const {
        for (auto& column : state.board)
            for (signed char cell : column)
                PROPERTY(cell >= 0 && cell <= 6, kinds);
        PROPERTY(!line_at(state.board), no_line);
        PROPERTY(std::memcmp(state.board, ref.board, sizeof ref.board) == 0, rules);
        PROPERTY(state.score == ref.score && state.time_left == ref.time_left &&
                     state.lines_eliminated == ref.lines && state.level == ref.level &&
                     state.delay == ref.delay,
                 rules);
        PROPERTY(state.cursor_column == ref.column && state.cursor_row == ref.row &&
                     state.selected == ref.selected && state.cursor_visible,
                 rules);
    }

    void step() {
        static const unsigned char keys[] = {72, 80, 75, 77, 57};
        int op = in.below(8);
        if (op < 5 || op == 5) {
            // The game's keys, or any other key but Escape.
            int scancode = op < 5 ? keys[op] : 2 + in.below(126);
            runs(::game);
            PROPERTY(::game.play(static_cast<unsigned char>(scancode)), rules);
            ref.key(scancode);
        } else if (state.time_left > 1) {
            // A period of the updater that does not end the game.
            runs(state);
            state.period();
            ref.period();
        }
        check();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Simulated_VGA adapter;
    static Ticking_Chip chip;
    static bool attached = false;
    if (!attached) {
        port_bus().attach(&adapter);
        port_bus().attach(&chip);
        console.CGA_Stream::~CGA_Stream();
        new (&console) CGA_Stream;
        attached = true;
    }
    fresh_machine();
    Fuzz_Input in(data, size);
    Game game(in, chip);
    sim_cpu().on_halt = [&game] { game.halted(); };
    game.begin();
    while (!in.done())
        game.step();
    sim_cpu().on_halt = nullptr;
    return 0;
}
