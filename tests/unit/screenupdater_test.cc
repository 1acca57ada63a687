#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/random.h"
#include "game/stone_glyphs.h"
#include "tests/unit/game_fixture.h"

namespace vm = text_memory;

namespace {

// A board without any two equal neighbours, kinds 0..5; lines are made of kind 6.
const char* const background[8] = {"02402402", "13513513", "24024024", "35135135",
                                   "40240240", "51351351", "02402402", "13513513"};
// The seed of the clock the fixture sets, 12:34:56 in BCD: 0x56 + 3600 x 0x12 + 60 x 0x34.
constexpr unsigned fixture_seed = 86 + 3600 * 18 + 60 * 52;

// The stones' looks and places as the design gives them, stated here apart from the
// tables and names of the code these tests check.
const unsigned char colours[7] = {14, 12, 11, 15, 9, 10, 13};
const unsigned char plain[8] = {208, 219, 219, 209, 210, 219, 219, 211};
// Eight character codes per kind, the upper four cells first and then the lower four. Kinds 2 to 6
// share one shape, so only the entry in colours tells them apart.
const unsigned char cells_of[7][8] = {
    {192, 193, 194, 195, 196, 197, 198, 199}, {200, 201, 202, 203, 204, 205, 206, 207},
    {208, 219, 219, 209, 210, 219, 219, 211}, {208, 219, 219, 209, 210, 219, 219, 211},
    {208, 219, 219, 209, 210, 219, 219, 211}, {208, 219, 219, 209, 210, 219, 219, 211},
    {208, 219, 219, 209, 210, 219, 219, 211}};

// The column and row name the leftmost cell of a horizontal line or the top cell of a vertical
// one; the length counts from there to the right or downwards.
struct Line {
    int column, row, length;
    bool horizontal;
};

struct Board_Test : Game_Test {
    // The background is laid afresh on each call, so nothing is left from an earlier case. Its
    // strings are columns read from the top. Runs may cross, since both write the same 6 into the
    // shared cell, but they must stay inside the board because the indices are not checked.
    void with_lines(std::vector<Line> lines) {
        set_board(background);
        for (auto& l : lines)
            for (int k = 0; k < l.length; k++)
                game->board[l.horizontal ? l.column + k : l.column]
                           [l.horizontal ? l.row : l.row + k] = 6;
    }

    // The kind whose cells stand at x, y on a VGA screen; -1 for a blank stone, -2 else.
    int stone_at(const Screen& s, int x, int y) const {
        // A screen holds two bytes per cell, the character and then its attribute, with 80 cells
        // to a row. Index 5, for example, is the second cell of the lower row.
        auto ch = [&](int i) { return s[2 * (80 * (y + i / 4) + x + i % 4)]; };
        auto at = [&](int i) { return s[2 * (80 * (y + i / 4) + x + i % 4) + 1]; };
        bool blank = true;
        for (int i = 0; i < 8; i++)
            blank &= ch(i) == 0 && at(i) == 0;
        if (blank)
            return -1;
        // Characters and attributes must both match in the eight cells; the characters alone could
        // not separate kinds 2 to 6.
        for (int kind = 0; kind < 7; kind++) {
            bool all = true;
            for (int i = 0; i < 8; i++)
                all &= ch(i) == cells_of[kind][i] && at(i) == colours[kind];
            if (all)
                return kind;
        }
        // A half-drawn stone or one in the wrong colour ends here. No kind and no blank has this
        // value, so comparing it with the board fails.
        return -2;
    }

    // Reads one snapshot for the 64 cells and compares it with the board as it is now. The codes
    // looked for are the VGA ones, so this does not suit a screen started without VGA.
    void expect_board_drawn(const char* what) {
        Screen s = screen_now();
        for (int c = 0; c < 8; c++)
            for (int r = 0; r < 8; r++)
                EXPECT_EQ(stone_at(s, sx(c), sy(r)), game->board[c][r])
                    << what << ": cell " << c << "," << r;
    }
};

// The expected board is not written out: a second Screenupdater gets a copy of the board and
// clears the line the case names, and find_line must then arrive at the same board by its own
// choice. This tests the choice of line only; the refill itself is checked against fixed strings
// further down.
TEST_F(Board_Test, FindLineClearsTheLongestFirstHorizontalFirstThenLeftmostAndTopmost) {
    struct Case {
        const char* what;
        std::vector<Line> runs;
        Line cleared;
    } cases[] = {
        {"6 before 5", {{0, 0, 5, true}, {7, 2, 6, false}}, {7, 2, 6, false}},
        {"5 before 4", {{0, 0, 4, true}, {5, 3, 5, false}}, {5, 3, 5, false}},
        {"vertical 4 before horizontal 3", {{0, 0, 3, true}, {3, 4, 4, false}}, {3, 4, 4, false}},
        {"horizontal 3 before a vertical 3 further left",
         {{0, 0, 3, false}, {4, 6, 3, true}},
         {4, 6, 3, true}},
        {"horizontal: leftmost column", {{3, 1, 3, true}, {2, 6, 3, true}}, {2, 6, 3, true}},
        {"horizontal: then topmost row", {{2, 6, 3, true}, {2, 2, 3, true}}, {2, 2, 3, true}},
        {"vertical: leftmost column", {{4, 0, 3, false}, {1, 5, 3, false}}, {1, 5, 3, false}},
        {"vertical: then topmost row", {{6, 4, 3, false}, {6, 0, 3, false}}, {6, 0, 3, false}},
        {"8 in a row: its first 6", {{0, 3, 8, true}}, {0, 3, 6, true}},
        {"7 from column 1: columns 1 to 6", {{1, 5, 7, true}}, {1, 5, 6, true}},
        {"7 in a column: its top 6", {{2, 0, 7, false}}, {2, 0, 6, false}},
        {"8 in a column: its top 6", {{5, 0, 8, false}}, {5, 0, 6, false}},
        {"crossing runs of 3: only the horizontal one",
         {{2, 4, 3, true}, {3, 3, 3, false}},
         {2, 4, 3, true}},
        {"crossing runs of 3 and 4: only the longer one",
         {{2, 4, 3, true}, {3, 2, 4, false}},
         {3, 2, 4, false}},
    };
    start();
    // Declared before the oracle, which is built on this stack, so that it is destroyed after it.
    Stack<4096> other_stack;
    Screenupdater oracle(other_stack.top());
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        with_lines(c.runs);
        // The copy has to be taken before find_line changes the game's board.
        for (int col = 0; col < 8; col++)
            for (int row = 0; row < 8; row++)
                oracle.board[col][row] = game->board[col][row];
        // The new stones come from the clock, so the two boards can agree only while both calls
        // read the same time.
        oracle.clear_and_refill(c.cleared.column, c.cleared.row, c.cleared.length,
                                c.cleared.horizontal, false);
        // The result is the number of stones cleared, not the length of the run: a row of 8 gives
        // 6 and leaves the stones in columns 6 and 7.
        EXPECT_EQ(game->find_line(false), c.cleared.length);
        for (int col = 0; col < 8; col++)
            for (int row = 0; row < 8; row++)
                EXPECT_EQ(game->board[col][row], oracle.board[col][row])
                    << "cell " << col << "," << row;
    }
    // Without a line the result is 0 and the board must stay untouched, with no stones drawn from
    // the generator into it.
    set_board(background);
    EXPECT_EQ(game->find_line(false), 0) << "no line";
    for (int col = 0; col < 8; col++)
        EXPECT_EQ(column(col), background[col]);
}

// Digits are the stones before, letters the new stones in the order the generator gives
// them: a is its first number modulo 7, b its second, and so on.
struct Refill {
    const char* what;
    Line line;
    // Pairs of a column number and that column's text from the top. Columns missing from the list
    // are expected to keep the background.
    std::vector<std::pair<int, std::string>> before, after;
};

// In the row 5 case, column 1 is 13513613: the 6 goes, the five stones above it drop one row, the
// 13 below stays, and a enters at the top, giving a1351313. In the vertical case from row 2,
// 02666402 loses three stones, the 02 drops three rows, and abc fills the gap from the top down.
const Refill refills[] = {
    {"horizontal in row 0",
     {2, 0, 3, true},
     {{2, "64024024"}, {3, "65135135"}, {4, "60240240"}},
     {{2, "a4024024"}, {3, "b5135135"}, {4, "c0240240"}}},
    {"horizontal in row 5",
     {1, 5, 4, true},
     {{1, "13513613"}, {2, "24024624"}, {3, "35135635"}, {4, "40240640"}},
     {{1, "a1351313"}, {2, "b2402424"}, {3, "c3513535"}, {4, "d4024040"}}},
    {"horizontal of 6 in row 7",
     {2, 7, 6, true},
     {{2, "24024026"},
      {3, "35135136"},
      {4, "40240246"},
      {5, "51351356"},
      {6, "02402406"},
      {7, "13513516"}},
     {{2, "a2402402"},
      {3, "b3513513"},
      {4, "c4024024"},
      {5, "d5135135"},
      {6, "e0240240"},
      {7, "f1351351"}}},
    {"vertical from row 0", {3, 0, 5, false}, {{3, "66666135"}}, {{3, "abcde135"}}},
    {"vertical from row 2", {6, 2, 3, false}, {{6, "02666402"}}, {{6, "abc02402"}}},
    {"vertical of 6 from row 2", {0, 2, 6, false}, {{0, "02666666"}}, {{0, "abcdef02"}}},
    {"vertical at the bottom", {7, 5, 3, false}, {{7, "13513666"}}, {{7, "abc13513"}}},
};

// Draws six numbers from the seed before replacing anything, so a letter means the same stone in
// whichever column it stands: c is the third number even if the text holds no a or b. Six are
// enough because the longest line cleared at once has six stones.
std::string with_new_stones(const std::string& text) {
    Random random(fixture_seed);
    int stones[6];
    for (int& s : stones)
        s = random.next() % 7;
    std::string out = text;
    for (char& ch : out)
        if (ch >= 'a' && ch <= 'f')
            ch = static_cast<char>('0' + stones[ch - 'a']);
    return out;
}

struct Clear_And_Refill_Test : Board_Test {
    void check_refill(const Refill& r, bool animate) {
        with_lines({r.line});
        // Guards the table itself, as a before text that disagrees with the line would make the
        // after text meaningless. A failure leaves only this function, and the caller goes on with
        // the next case.
        for (auto& [col, text] : r.before)
            ASSERT_EQ(column(col), text) << "the case's own board";
        pauses.clear();
        screens.clear();
        // The clock moves a second at the first tick of the pauses: the new stones come
        // from the time before them.
        chip.set_time(0x12, 0x34, 0x56);
        ticks_to_next_second = 1;
        // A start value other than 0 shows both an unwanted reset and a missing or doubled count.
        game->lines_eliminated = 7;
        Screen before = screen_now();
        game->clear_and_refill(r.line.column, r.line.row, r.line.length, r.line.horizontal,
                               animate);
        // Goes through the unlisted columns too, so a refill that disturbs a neighbouring column
        // is caught.
        for (int col = 0; col < 8; col++) {
            std::string want = background[col];
            for (auto& [c, text] : r.after)
                if (c == col)
                    want = with_new_stones(text);
            EXPECT_EQ(column(col), want) << "column " << col;
        }
        // Without animation the call changes the board alone: no count, no pause and no drawing.
        if (!animate) {
            EXPECT_EQ(game->lines_eliminated, 7u);
            EXPECT_TRUE(pauses.empty());
            EXPECT_TRUE(screen_now() == before) << "nothing drawn";
            return;
        }
        EXPECT_EQ(game->lines_eliminated, 8u);
        std::vector<int> want_pauses{102};
        // Board rows are three character rows apart, so closing a horizontal gap takes 3 steps and
        // a vertical one 3 per stone: a line of 6 from row 2 gives 18 pauses of 51 after the first
        // of 102. From row 0 there is nothing above to fall, and only the first pause remains.
        if (r.line.row > 0)
            want_pauses.insert(want_pauses.end(), r.line.horizontal ? 3 : 3 * r.line.length, 51);
        EXPECT_EQ(pauses, want_pauses) << "200 ms, then 100 ms per falling step";
        EXPECT_TRUE(own_buzzer_every_time) << "the caller sleeps on its own buzzer";
        expect_board_drawn("the changed board at the end");
    }
};

TEST_F(Clear_And_Refill_Test, MovesTheStonesAboveDownAndTakesNewOnesFromTheClockSeed) {
    start();
    for (auto& r : refills) {
        SCOPED_TRACE(r.what);
        check_refill(r, false);
    }
}

TEST_F(Clear_And_Refill_Test, AnimatedItCountsBlanksLetsTheStonesFallAndRedraws) {
    start();
    // Animated clearing pauses, so the sleeping thread is set up first. The test without animation
    // expects no pause and needs none.
    sleeps_in(caller);
    for (auto& r : refills) {
        SCOPED_TRACE(r.what);
        check_refill(r, true);
    }
}

// The first pause shows the line blank and everything else as it was; at each falling
// step the stones above stand one character row lower with the row above them wiped.
TEST_F(Clear_And_Refill_Test, FallingStepsMoveTheStonesAboveOneRowAndWipeTheTrail) {
    start();
    sleeps_in(caller);
    for (bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
        Line line = horizontal ? Line{2, 3, 3, true} : Line{5, 2, 4, false};
        with_lines({line});
        signed char old[8][8];
        for (int c = 0; c < 8; c++)
            for (int r = 0; r < 8; r++)
                old[c][r] = game->board[c][r];
        // The board must be on the screen before the line is cleared, or the cells outside the
        // line would have nothing to be compared with. The records are emptied after it, so that
        // screens[0] belongs to the first pause.
        game->draw_board();
        screens.clear();
        pauses.clear();
        game->find_line(true);
        int steps = horizontal ? 3 : 12;
        // Stops the test on a wrong count, because the loops below index screens up to the last
        // step.
        ASSERT_EQ(screens.size(), 1u + steps);
        for (int c = 0; c < 8; c++)
            for (int r = 0; r < 8; r++) {
                bool in_line = horizontal ? r == line.row && c >= 2 && c <= 4
                                          : c == line.column && r >= 2 && r <= 5;
                EXPECT_EQ(stone_at(screens[0], sx(c), sy(r)), in_line ? -1 : old[c][r])
                    << "blanked line, cell " << c << "," << r;
            }
        for (int s = 1; s <= steps; s++)
            for (int c = line.column; c < line.column + (horizontal ? 3 : 1); c++)
                for (int r = 0; r < line.row; r++) {
                    const Screen& at = screens[s];
                    // At step s a stone stands s character rows below its old place, so y is
                    // usually off the board's grid. At the last step it has reached its new cell:
                    // in the horizontal case row 0 moves from screen row 1 to 4, which is sy(1).
                    EXPECT_EQ(stone_at(at, sx(c), sy(r) + s), old[c][r])
                        << "step " << s << ", stone " << c << "," << r;
                    // The wiped row is six cells wide, the stone and one frame column on each
                    // side.
                    for (int x = sx(c) - 1; x <= sx(c) + 4; x++)
                        EXPECT_EQ(at[2 * (80 * (sy(r) + s - 1) + x)], 0)
                            << "trail wiped, step " << s << ", stone " << c << "," << r;
                }
    }
}

TEST_F(Board_Test, FindLineAnimatedCountsOneLineAndSleepsTheCaller) {
    start();
    sleeps_in(caller);
    // The line lies in row 0, so no stones fall and the single pause is the one with the line
    // blanked.
    with_lines({{0, 0, 4, true}});
    EXPECT_EQ(game->find_line(true), 4);
    EXPECT_EQ(game->lines_eliminated, 1u) << "one per line, whatever its length";
    EXPECT_EQ(pauses, std::vector<int>{102});
    EXPECT_TRUE(own_buzzer_every_time);
}

// The order of the loops is part of what is checked: the rows of a column take successive numbers
// before the next column begins. Each call seeds anew, so moving the clock on by one second raises
// the seed by one.
TEST_F(Board_Test, FillBoardTakesTheStonesColumnByColumnFromTheClockSeed) {
    start();
    game->fill_board();
    Random random(fixture_seed);
    for (int c = 0; c < 8; c++)
        for (int r = 0; r < 8; r++)
            EXPECT_EQ(game->board[c][r], random.next() % 7) << c << "," << r;
    chip.set_time(0x12, 0x34, 0x57);
    game->fill_board();
    EXPECT_EQ(game->board[0][0], Random(fixture_seed + 1).next() % 7) << "a second later";
}

TEST_F(Board_Test, SwapIgnoresIndicesOutsideTheBoard) {
    struct Case {
        int c1, r1, c2, r2;
        bool swapped;
    } cases[] = {
        {3, 3, 8, 3, false}, {-1, 0, 0, 0, false}, {0, 8, 0, 0, false}, {0, 0, 0, -1, false},
        {0, 0, 7, 7, true},  {2, 5, 3, 5, true},   {4, 4, 4, 4, true},
    };
    start();
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.c1 << "," << c.r1 << " " << c.c2 << "," << c.r2);
        set_board(background);
        for (int col = 0; col < 8; col++)
            for (int row = 0; row < 8; row++)
                game->board[col][row] = static_cast<signed char>((col * 8 + row) % 100);
        game->swap(c.c1, c.r1, c.c2, c.r2);
        for (int col = 0; col < 8; col++)
            for (int row = 0; row < 8; row++) {
                // The value expected is the index of the cell the stone came from. For the swap of
                // 2,5 and 3,5 these cells must hold 29 and 21; a rejected swap leaves each cell
                // its own index.
                int from = col * 8 + row;
                if (c.swapped && col == c.c1 && row == c.r1)
                    from = c.c2 * 8 + c.r2;
                else if (c.swapped && col == c.c2 && row == c.r2)
                    from = c.c1 * 8 + c.r1;
                EXPECT_EQ(game->board[col][row], from) << col << "," << row;
            }
    }
}

TEST_F(Board_Test, DrawStoneForEveryKindWithAndWithoutVGA) {
    for (bool vga : {true, false}) {
        start(vga);
        for (int kind : {0, 1, 2, 3, 4, 5, 6, -1, 7, 127, -128}) {
            SCOPED_TRACE(::testing::Message() << (vga ? "VGA " : "CGA ") << "kind " << kind);
            game->draw_stone(30, 10, static_cast<signed char>(kind));
            for (int i = 0; i < 8; i++) {
                int x = 30 + i % 4, y = 10 + i / 4;
                bool stone = kind >= 0 && kind <= 6;
                int ch = !stone ? 0 : vga ? cells_of[kind][i] : 219;
                EXPECT_EQ(vm::character(x, y), ch) << "cell " << i;
                EXPECT_EQ(vm::attribute(x, y), stone ? colours[kind] : 0) << "cell " << i;
            }
            EXPECT_EQ(vm::character(29, 10), 0xee) << "nothing around it";
            EXPECT_EQ(vm::character(34, 11), 0xee);
            EXPECT_EQ(vm::character(30, 12), 0xee);
        }
        end_case();
    }
}

TEST_F(Board_Test, ResetRestoresTheStartValuesAndLoadsTheGlyphsOnVGAOnly) {
    for (bool vga : {true, false}) {
        SCOPED_TRACE(vga ? "VGA" : "CGA");
        start(vga);
        set_board(background);
        Screenupdater& g = *game;
        g.blink_tick = 9;
        g.blink_phase = g.selected = true;
        g.cursor_visible = false;
        g.cursor_column = 3;
        g.cursor_row = 4;
        g.delay = 1;
        g.lines_eliminated = 80;
        g.score = -5;
        g.level = 4;
        g.time_left = -1;
        std::fill(adapter.plane2.begin(), adapter.plane2.end(), 0xee);
        g.reset();
        EXPECT_EQ(g.blink_tick, 0u);
        EXPECT_FALSE(g.blink_phase);
        EXPECT_EQ(g.cursor_column, 0);
        EXPECT_EQ(g.cursor_row, 0);
        EXPECT_FALSE(g.selected);
        EXPECT_TRUE(g.cursor_visible);
        EXPECT_EQ(g.delay, 500u);
        EXPECT_EQ(g.lines_eliminated, 0u);
        EXPECT_EQ(g.score, 0);
        EXPECT_EQ(g.level, 1);
        EXPECT_EQ(g.time_left, 120);
        for (int c = 0; c < 8; c++)
            EXPECT_EQ(column(c), background[c]) << "the board is kept";
        int resets = 0;
        for (auto& a : port_bus().writes())
            resets += a.port == 0x3c5 && a.value == 1;
        EXPECT_EQ(resets, vga ? 2 : 0) << "one opening of the font plane, one closing";
        for (int code = 0; code < 256; code++)
            for (int row = 0; row < 16; row++) {
                bool loaded = vga && code >= 192 && code <= 211;
                unsigned char want = loaded ? glyph_bitmaps[code - 192][row] : 0xee;
                ASSERT_EQ(adapter.plane2[32 * code + row], want) << code << "/" << row;
            }
        end_case();
    }
}

TEST_F(Board_Test, FramesAtTheTopAndBottomRowsReachScreenRows0And24) {
    struct Case {
        int column, row;
    } cases[] = {{0, 0}, {7, 7}, {3, 0}, {4, 7}};
    start();
    for (auto& c : cases)
        for (bool on : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.column << "," << c.row << (on ? " on" : " off"));
            int x = sx(c.column), y = sy(c.row);
            // The position given is the stone's upper left cell, and the frame lies one cell
            // outside it. Drawing comes before erasing, so the second pass proves that a visible
            // frame is removed.
            game->draw_frame(x, y, 5, on);
            for (int k = -1; k <= 4; k++) {
                EXPECT_EQ(vm::character(x + k, y - 1), on ? 220 : 0);
                EXPECT_EQ(vm::character(x + k, y + 2), on ? 223 : 0);
                EXPECT_EQ(vm::attribute(x + k, y - 1), on ? 5 : 0);
                EXPECT_EQ(vm::attribute(x + k, y + 2), on ? 5 : 0);
            }
            for (int k = 0; k <= 1; k++) {
                EXPECT_EQ(vm::character(x - 1, y + k), on ? 219 : 0);
                EXPECT_EQ(vm::character(x + 4, y + k), on ? 219 : 0);
                EXPECT_EQ(vm::attribute(x + 4, y + k), on ? 5 : 0);
                EXPECT_EQ(vm::character(x, y + k), 0xee) << "the stone's own cells untouched";
            }
            if (c.row == 0) {
                EXPECT_EQ(vm::character(x, 0), on ? 220 : 0) << "top edge in screen row 0";
            } else {
                EXPECT_EQ(vm::character(x, 24), on ? 223 : 0) << "bottom edge in screen row 24";
            }
        }
}

struct Cursor_Test : Board_Test {
    // The frame colour around each cell: -1 when no frame cell is set there.
    int frame_colour(int c, int r) {
        // Looks at a single cell, the upper one of the left side, which no stone or neighbouring
        // frame covers.
        int x = sx(c), y = sy(r);
        if (vm::character(x - 1, y) != 219)
            return -1;
        return vm::attribute(x - 1, y);
    }
    // Counts only cells where the upper cell on both sides holds 0. Screen cells that were not
    // touched hold another value, so a high count means the frames were really wiped.
    int frames_erased() {
        int n = 0;
        for (int c = 0; c < 8; c++)
            for (int r = 0; r < 8; r++)
                n += vm::character(sx(c) - 1, sy(r)) == 0 && vm::character(sx(c) + 4, sy(r)) == 0;
        return n;
    }
    // A tick count past the first span, so that the first selected drawing turns the phase.
    void advance_ticks_to(unsigned low_byte) {
        // Each prologue call advances the clock by one tick. The value asked for must be below
        // 256, as no low byte could equal a larger one and the loop would not end.
        while (rtc.ticks() < 256 || (rtc.ticks() & 0xff) != low_byte)
            rtc.prologue(40);
    }
};

TEST_F(Cursor_Test, InvisibleLeavesNoFrameAtAll) {
    start();
    // Puts a frame around every cell first, so that the erasing has something to remove.
    for (int c = 0; c < 8; c++)
        for (int r = 0; r < 8; r++)
            game->draw_frame(sx(c), sy(r), 3, true);
    game->cursor_visible = false;
    game->cursor_column = 2;
    game->cursor_row = 5;
    game->draw_cursor();
    EXPECT_EQ(frames_erased(), 64);
    for (int y = 0; y < 25; y++)
        for (int x = 16; x < 64; x++) {
            // The tests for x >= 17 and y >= 1 are needed because a negative remainder is also
            // less than 4 or 2: without them column 16 and row 0 would count as stone and escape
            // the check.
            bool stone = (x - 17) % 6 < 4 && x >= 17 && (y - 1) % 3 < 2 && y >= 1 && y <= 23;
            if (!stone) {
                EXPECT_EQ(vm::character(x, y), 0) << x << "," << y;
            }
        }
}

TEST_F(Cursor_Test, BrownUnselectedAndBlinkingBlueGreenEvery256TicksWhenSelected) {
    start();
    game->cursor_column = 7;
    game->cursor_row = 7;
    game->draw_frame(sx(0), sy(0), 3, true);
    game->draw_cursor();
    EXPECT_EQ(frame_colour(7, 7), 6) << "brown";
    EXPECT_EQ(frame_colour(0, 0), -1) << "the other frames are erased";
    EXPECT_EQ(frames_erased(), 63);

    game->selected = true;
    advance_ticks_to(250);
    struct Step {
        int ticks_before; // clock ticks before the drawing
        int colour;
    } steps[] = {
        {0, 1},   // a new span: the phase turns, blue
        {3, 1},   // same span, tick 253
        {3, 2},   // tick 256: the next span, green
        {255, 2}, // tick 511: still the same span
        {1, 1},   // tick 512
        {600, 2}, // two spans on, but one change per drawing
    };
    for (auto& s : steps) {
        for (int i = 0; i < s.ticks_before; i++)
            rtc.prologue(40);
        game->draw_cursor();
        EXPECT_EQ(frame_colour(7, 7), s.colour) << "at tick " << rtc.ticks() % 1024;
        // The stored span is the current one rather than the old one plus one. In the last step
        // the count goes from 512 to 1112, from span 2 to span 4, and the colour still turns just
        // once.
        EXPECT_EQ(game->blink_tick, rtc.ticks() >> 8);
    }
}

// The bar has 20 rows of two halves, and each half stands for 3 periods, so 120 fills it. A time
// of 59 gives 19 halves, nine full blocks and a lower half. Above 120 the excess goes to the score
// and the time is cut to 120; negative times show an empty bar and are kept.
TEST_F(Board_Test, TimeBarInHalfCellsOfThreePeriods) {
    struct Case {
        int time_left;
        const char* bar; // rows 23 upwards: F full block, H lower half block, - space
        int score_added;
    } cases[] = {
        {0, "", 0},
        {1, "", 0},
        {2, "", 0},
        {3, "H", 0},
        {6, "F", 0},
        {9, "FH", 0},
        {59, "FFFFFFFFFH", 0},
        {120, "FFFFFFFFFFFFFFFFFFFF", 0},
        {130, "FFFFFFFFFFFFFFFFFFFF", 10},
        {-1, "", 0},
        {-5, "", 0},
        {-100, "", 0},
    };
    start();
    for (auto& c : cases) {
        SCOPED_TRACE(c.time_left);
        game->time_left = c.time_left;
        game->score = 40;
        game->draw_status_values();
        std::string bar = c.bar;
        for (int k = 0; k < 20; k++) {
            char mark = k < static_cast<int>(bar.size()) ? bar[k] : '-';
            int want = mark == 'F' ? 219 : mark == 'H' ? 220 : ' ';
            EXPECT_EQ(vm::character(7, 23 - k), want) << "row " << 23 - k;
            EXPECT_EQ(vm::character(8, 23 - k), want) << "row " << 23 - k;
            EXPECT_EQ(vm::attribute(7, 23 - k), 14);
            EXPECT_EQ(vm::attribute(8, 23 - k), 14);
        }
        EXPECT_EQ(game->score, 40 + c.score_added);
        EXPECT_EQ(game->time_left, c.time_left > 120 ? 120 : c.time_left);
        // The number is printed before the excess time is added: with 130 the score becomes 50
        // while the screen still shows 40.
        EXPECT_EQ(vm::row(4).substr(65, 15), std::string(13, ' ') + "40") << "the old score";
    }
}

TEST_F(Board_Test, StatusLabelsAndNumbersWithoutZeroFill) {
    start();
    game->level = 1;
    game->score = -5;
    game->lines_eliminated = 0;
    game->draw_status();
    EXPECT_EQ(vm::row(1).substr(64, 6), "Level:");
    EXPECT_EQ(vm::row(3).substr(64, 6), "Score:");
    EXPECT_EQ(vm::row(6).substr(64, 16), "Lines eliminated");
    EXPECT_EQ(vm::row(1).substr(3, 10), "Time left:");
    EXPECT_EQ(vm::attribute(64, 1), 7);
    // The three number fields are 2, 15 and 9 cells wide and end in column 79, where the last
    // digit stands.
    EXPECT_EQ(vm::row(1).substr(78, 2), " 1");
    EXPECT_EQ(vm::row(4).substr(65, 15), "-             5") << "the sign leftmost";
    EXPECT_EQ(vm::row(7).substr(71, 9), std::string(9, ' ')) << "no lines: a blank field";
    EXPECT_EQ(vm::attribute(79, 4), 14);
    // The blank field must still carry the colour of the numbers, so it has to be written as
    // spaces rather than skipped.
    EXPECT_EQ(vm::attribute(71, 7), 14);
}

} // namespace
