#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/random.h"
#include "tests/unit/game_fixture.h"

namespace vm = text_memory;

namespace {

struct Period_Test : Game_Test {
    Screenupdater& start_counting(int time_left, unsigned lines, int score = 100) {
        Screenupdater& g = start();
        chip.reads_per_second = 1000; // a board clean-up never waits for ever
        game->fill_board();
        // Repeats until no line is found, so period() starts on a settled board. The counters are
        // set afterwards, which discards whatever the clean-up did to them.
        while (game->find_line(false)) {
        }
        g.time_left = time_left;
        g.lines_eliminated = lines;
        g.score = score;
        sleeps_in(g);
        return g;
    }

    // Blue with white edges in rows 7 and 17; inside, blanks or the half blocks of large
    // letters in white and blue, and white-on-blue text.
    bool band_shown(const Screen& s) {
        // A screen cell is two bytes, the character and then its attribute.
        auto ch = [&](int x, int y) { return s[2 * (80 * y + x)]; };
        auto at = [&](int x, int y) { return s[2 * (80 * y + x) + 1]; };
        auto white_or_blue = [](int colour) { return colour == 1 || colour == 15; };
        for (int x = 0; x < 80; x++) {
            // 223 is the upper and 220 the lower half block; 31 is 1 * 16 + 15, white on blue.
            if (ch(x, 7) != 223 || ch(x, 17) != 220 || at(x, 7) != 31 || at(x, 17) != 31)
                return false;
            for (int y = 8; y <= 16; y++) {
                // In a lower half block the background colours the upper half and the foreground
                // the lower, so one cell carries two pixels: 0xf1 is white above blue.
                bool letter =
                    ch(x, y) == 220 && white_or_blue(at(x, y) >> 4) && white_or_blue(at(x, y) & 15);
                if (at(x, y) != 31 && !letter)
                    return false;
            }
        }
        return true;
    }

    // Large characters are all half blocks; the blank band lies left and right of them.
    bool big_text_at(const Screen& s, int x, int y, int letters, int rows = 8) {
        for (int j = 0; j < rows; j++)
            for (int k = 0; k < 8 * letters; k++)
                if (s[2 * (80 * (y + j) + x + k)] != 220)
                    return false;
        // The cells on both sides must be blank, so a shifted or longer text fails. It needs x of
        // at least 1: nine letters from column 4 fill columns 4 to 75, and 3 and 76 are checked.
        return s[2 * (80 * y + x - 1)] == ' ' && s[2 * (80 * y + x + 8 * letters)] == ' ';
    }

    std::string text_at(int x, int y, int n) { return vm::row(y).substr(x, n); }
};

TEST_F(Period_Test, CountsDownAndGivesAPointWhileTimeIsLeft) {
    // 24 lines are one short of the rise, so only the countdown and the point may show.
    Screenupdater& g = start_counting(50, 24);
    g.period();
    EXPECT_EQ(g.time_left, 49);
    EXPECT_EQ(g.score, 101);
    EXPECT_EQ(g.level, 1) << "24 lines are not yet a level";
    EXPECT_EQ(g.delay, 500u);
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(text_at(65, 4, 15), std::string(12, ' ') + "101");
    EXPECT_EQ(vm::character(7, 23), 219) << "the bar drawn";
}

TEST_F(Period_Test, EndsTheGameWhenTheTimeRunsOutAndGoesOnWhenReadiedAgain) {
    struct Case {
        const char* what;
        int time_left, after;
    } cases[] = {{"the last period", 1, 0}, {"the player quit", -1, -2}, {"already over", 0, -1}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Screenupdater& g = start_counting(c.time_left, 30);
        exits = 0;
        g.period();
        EXPECT_EQ(g.time_left, c.after);
        EXPECT_EQ(g.score, 100) << "no point, no rise";
        EXPECT_EQ(g.level, 1);
        EXPECT_EQ(exits, 1) << "left the rotation and was readied again";
        EXPECT_TRUE(pauses.empty());
        Screen s = screen_now();
        EXPECT_TRUE(band_shown(s));
        EXPECT_TRUE(big_text_at(s, 4, 8, 9, 7)) << "GAME OVER from row 8, the text over row 15";
        EXPECT_EQ(text_at(4, 15, 23), "... weil du nix kannst!");
        EXPECT_EQ(text_at(4, 16, 22), "Press any key to quit.");
        EXPECT_EQ(vm::attribute(4, 15), 31);
        EXPECT_EQ(vm::attribute(25, 16), 31);
        console << "x" << endl;
        EXPECT_EQ(vm::attribute(0, 17), 31) << "the stream keeps white on blue";
        end_case();
    }
}

TEST_F(Period_Test, TheRiseComesAtThePeriodAfterThe25thLineAndItsPoint) {
    Screenupdater& g = start_counting(50, 25, 100);
    g.cursor_column = 3;
    g.cursor_row = 5;
    g.period();
    ASSERT_EQ(pauses, std::vector<int>{1024}) << "2000 ms with the band";
    EXPECT_TRUE(own_buzzer_every_time);
    EXPECT_TRUE(band_shown(screens[0]));
    EXPECT_TRUE(big_text_at(screens[0], 8, 9, 8)) << "LEVEL UP in rows 9 to 16";
    EXPECT_EQ(g.level, 2);
    EXPECT_EQ(g.score, 100 + 1 + 49) << "the point, then the time left";
    EXPECT_EQ(g.time_left, 120);
    EXPECT_EQ(g.delay, 375u);
    EXPECT_EQ(g.lines_eliminated, 25u);
    EXPECT_EQ(g.cursor_column, 3);
    EXPECT_EQ(g.cursor_row, 5);

    Stack<4096> other;
    Screenupdater copy(other.top());
    for (int c = 0; c < 8; c++)
        for (int r = 0; r < 8; r++)
            copy.board[c][r] = g.board[c][r];
    EXPECT_EQ(copy.find_line(false), 0) << "the new board holds no line";

    EXPECT_EQ(text_at(64, 1, 6), "Level:");
    EXPECT_EQ(text_at(78, 1, 2), " 2");
    EXPECT_EQ(text_at(65, 4, 15), std::string(12, ' ') + "150");
    EXPECT_EQ(vm::character(7, 4), 219) << "a full bar";
    EXPECT_EQ(vm::character(0, 10), ' ') << "the band is gone";
    EXPECT_EQ(vm::attribute(0, 10), 7);
    int x = sx(3), y = sy(5);
    EXPECT_EQ(vm::character(x - 1, y), 219) << "the cursor frame";
    EXPECT_EQ(vm::attribute(x - 1, y), 6);
    EXPECT_EQ(vm::attribute(x, y) & 0xf0, 0) << "a stone on black";
    EXPECT_NE(vm::character(x, y), ' ');
}

TEST_F(Period_Test, EachRiseShortensThePeriodByAQuarterButNeverBelow1ms) {
    // Three quarters, rounded down: 500 gives 375, then 281, then 210. From 1 the result would be
    // 0, so the period stays at 1.
    const unsigned periods[] = {375, 281, 210, 157, 117, 87, 65, 48, 36, 27, 20,
                                15,  11,  8,   6,   4,   3,  2,  1,  1,  1,  1};
    Screenupdater& g = start_counting(120, 25);
    for (unsigned want : periods) {
        // Puts the total exactly at the next threshold, 25 at level 1 and 50 at level 2, so each
        // call rises once.
        g.lines_eliminated = 25u * unsigned(g.level);
        g.period();
        EXPECT_EQ(g.delay, want) << "level " << g.level;
    }
    EXPECT_EQ(g.level, 23);
    EXPECT_EQ(pauses.size(), sizeof periods / sizeof periods[0]);
}

TEST_F(Period_Test, DrawsTheBlinkingCursorOnlyWhileAStoneIsSelectedAndTheCursorShown) {
    struct Case {
        bool selected, visible, drawn;
    } cases[] = {{false, true, false}, {true, true, true}, {true, false, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "selected " << c.selected << ", visible " << c.visible);
        Screenupdater& g = start_counting(60, 0);
        g.selected = c.selected;
        g.cursor_visible = c.visible;
        g.draw_frame(sx(0), sy(0), 3, true); // a stale frame around cell 0,0
        g.cursor_column = 4;
        g.period();
        EXPECT_EQ(vm::character(sx(0) - 1, sy(0)), c.drawn ? 0 : 219) << "the stale frame";
        EXPECT_EQ(vm::character(sx(4) - 1, sy(0)), c.drawn ? 219 : 0xee) << "the cursor";
        EXPECT_EQ(text_at(65, 4, 15), std::string(12, ' ') + "101") << "status values drawn";
        end_case();
    }
}

// With the clock standing within one second every refill begins with the same stones.
// Seeds whose first three stones are of one kind bring a cleared line of row 0 back
// at once, so the clean-up runs until the second changes, and then ends.
TEST_F(Period_Test, BoardCleanUpThatRepeatsItselfEndsWhenTheClockSecondChanges) {
    start();
    int seconds = -1, minutes = -1;
    for (int m = 0; m < 60 && seconds < 0; m++)
        for (int s = 0; s < 60 && seconds < 0; s++) {
            // Tries each minute and second as the seed, until the first three stones match.
            Random r(unsigned(s + 60 * m));
            int a = r.next() % 7, b = r.next() % 7, c = r.next() % 7;
            if (a == b && b == c) {
                minutes = m;
                seconds = s;
            }
        }
    ASSERT_GE(seconds, 0);
    // Two clock speeds show that the number of calls follows the clock and not the board.
    for (int reads_per_second : {200, 2000}) {
        SCOPED_TRACE(reads_per_second);
        chip.set_time(0, minutes, seconds);
        chip.reads_per_second = reads_per_second;
        // Both runs get a whole second, without readings left over from before.
        chip.second_reads = 0;
        // Each text is one column from row 0 down: the first three begin with 6, which makes the
        // line in row 0.
        const char* const columns[8] = {"62402402", "63513513", "64024024", "35135135",
                                        "40240240", "51351351", "02402402", "13513513"};
        set_board(columns);
        // Starts at 1 to count the last call too, the one that finds nothing.
        int calls = 1;
        while (game->find_line(false))
            calls++;
        EXPECT_GE(calls, reads_per_second) << "the same line for the whole second";
        EXPECT_LE(calls, reads_per_second + 20) << "and done soon after it";
        EXPECT_NE(chip.regs[0], seconds);
    }
}

} // namespace
