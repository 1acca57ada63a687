#include <gtest/gtest.h>

#include "game/board.h"
#include "game/rowbreaker.h"
#include "game/stone_glyphs.h"
#include "tests/unit/game_fixture.h"

namespace {
constexpr unsigned char right = Rowbreaker::default_right;
constexpr int bottom = board_rows - 1;

// Moves of the global game on the simulated machine: its updater holds the state, and the
// game thread is the one that sleeps through the animations and the failed swap's pause.
struct Move_Test : Game_Test {
    Screenupdater& state = ::game.updater;

    // Kinds 0 to 4 that make no line anywhere: neighbours in a row differ by 1, in a
    // column by 2 (mod 5).
    void plain_board() {
        for (int c = 0; c < board_columns; c++)
            for (int r = 0; r < board_rows; r++)
                state.board[c][r] = static_cast<signed char>((c + 2 * r) % 5);
    }

    // Swapping (0, 7) and (1, 7) stands three 5s up in column 1; once they are gone, the 6
    // above them falls between the 6s of row 7 and makes a second line there.
    void cascade_board() {
        plain_board();
        state.board[0][bottom] = 5;
        state.board[1][bottom] = 6;
        state.board[1][bottom - 2] = state.board[1][bottom - 1] = 5;
        state.board[1][bottom - 3] = 6;
        state.board[2][bottom] = 6;
    }

    void begin(unsigned delay, int score, int time_left) {
        start();
        state.reset();
        state.delay = delay;
        state.score = score;
        state.time_left = time_left;
        state.cursor_column = 0;
        state.cursor_row = bottom;
        state.selected = true;
        pauses.clear();
        screens.clear();
        sleeps_in(::game);
    }
};

TEST_F(Move_Test, CascadeScoresTheFirstLineOnceAndTheFurtherOnesTwice) {
    struct Case {
        unsigned delay;
        int points; // 3 stones first, then 3 more in the cascade
    } cases[] = {{500, 60 + 120}, {375, 80 + 160}};
    for (auto& k : cases) {
        SCOPED_TRACE(k.delay);
        begin(k.delay, 10, 50);
        cascade_board();
        EXPECT_TRUE(::game.play(right));
        EXPECT_EQ(state.lines_eliminated, 2u);
        EXPECT_EQ(state.score, 10 + k.points);
        EXPECT_EQ(state.time_left, 50 + 8 * 3 + 8 * 3);
        EXPECT_EQ(state.cursor_column, 0);
        EXPECT_EQ(state.cursor_row, bottom);
        EXPECT_FALSE(state.selected);
        EXPECT_TRUE(state.cursor_visible);
        // Row 7 went last: column 0 holds its old stones one row lower, column 3 is as it was.
        for (int r = 0; r < bottom; r++) {
            EXPECT_EQ(state.board[0][r + 1], (2 * r) % 5) << "row " << r + 1;
            EXPECT_EQ(state.board[3][r], (3 + 2 * r) % 5) << "row " << r;
        }
        EXPECT_FALSE(state.find_line(false)) << "no line stands after the move";
        end_case();
    }
}

// No line: 100 points off, also from a negative score; the swapped stones stay on the
// screen for a second of the game thread's sleep, then go back.
TEST_F(Move_Test, SwapWithoutALineCostsAHundredAndGoesBackAfterASecond) {
    for (int score : {250, 30, -40}) {
        SCOPED_TRACE(score);
        begin(500, score, 50);
        plain_board();
        signed char left = state.board[0][bottom], right_stone = state.board[1][bottom];
        EXPECT_TRUE(::game.play(right));
        EXPECT_EQ(state.score, score - 100);
        EXPECT_EQ(state.time_left, 50);
        EXPECT_EQ(state.lines_eliminated, 0u);
        EXPECT_EQ(pauses, std::vector<int>{512}) << "1000 ms";
        EXPECT_TRUE(own_buzzer_every_time) << "on the game thread's own buzzer";
        ASSERT_EQ(screens.size(), 1u);
        // During the pause the two stones stand swapped, in their colours, with no frame.
        auto attribute = [&](int x, int y) { return screens[0][2 * (screen_columns * y + x) + 1]; };
        const int y = screen_y(bottom);
        EXPECT_EQ(attribute(screen_x(0), y), stone_colours[right_stone]);
        EXPECT_EQ(attribute(screen_x(1), y), stone_colours[left]);
        EXPECT_EQ(attribute(screen_x(0) - 1, y), 0)
            << "no cursor frame while the move is processed";
        EXPECT_EQ(state.board[0][bottom], left);
        EXPECT_EQ(state.board[1][bottom], right_stone);
        EXPECT_FALSE(state.selected);
        EXPECT_TRUE(state.cursor_visible);
        end_case();
    }
}
} // namespace
