#include <gtest/gtest.h>

#include "game/rowbreaker.h"
#include "tests/sim/text_memory.h"

namespace {
constexpr unsigned char up = Rowbreaker::default_up, down = Rowbreaker::default_down,
                        left = Rowbreaker::default_left, right = Rowbreaker::default_right,
                        space = Rowbreaker::default_select, escape = Rowbreaker::escape_key,
                        a_key = 30;

// The global game with its keys as a test configures them, restored afterwards.
struct Game_Input : ::testing::Test {
    unsigned char saved[5];
    void SetUp() override {
        unsigned char now[] = {game.key_up, game.key_down, game.key_left, game.key_right,
                               game.key_select};
        std::copy(now, now + 5, saved);
    }
    void TearDown() override { set(saved[0], saved[1], saved[2], saved[3], saved[4]); }
    static void set(unsigned char u, unsigned char d, unsigned char l, unsigned char r,
                    unsigned char s) {
        game.key_up = u;
        game.key_down = d;
        game.key_left = l;
        game.key_right = r;
        game.key_select = s;
    }
};

struct Case {
    unsigned char keys[5]; // up, down, left, right, select; none given: the default keys
    unsigned char scancode;
    int column, row;
    bool selected;
    Rowbreaker::Move want;
};
constexpr unsigned char standard[5] = {up, down, left, right, space};

void run(const Case* begin, const Case* end) {
    for (const Case* k = begin; k != end; k++) {
        SCOPED_TRACE(testing::Message() << "key " << int(k->scancode) << " at " << k->column << ","
                                        << k->row << (k->selected ? " selected" : ""));
        const unsigned char* keys = k->keys[0] ? k->keys : standard;
        Game_Input::set(keys[0], keys[1], keys[2], keys[3], keys[4]);
        Rowbreaker::Move m = game.decide(k->scancode, k->column, k->row, k->selected);
        EXPECT_EQ(m.column, k->want.column);
        EXPECT_EQ(m.row, k->want.row);
        EXPECT_EQ(m.selected, k->want.selected);
        EXPECT_EQ(m.swap, k->want.swap);
        if (m.swap && k->want.swap) {
            EXPECT_EQ(m.target_column, k->want.target_column);
            EXPECT_EQ(m.target_row, k->want.target_row);
        }
    }
}
} // namespace

// With nothing selected the direction keys move the cursor round the board's edges.
TEST_F(Game_Input, CursorMovesWrapAround) {
    const Case cases[] = {
        {{}, left, 3, 4, false, {2, 4, false, false, 0, 0}},
        {{}, right, 3, 4, false, {4, 4, false, false, 0, 0}},
        {{}, up, 3, 4, false, {3, 3, false, false, 0, 0}},
        {{}, down, 3, 4, false, {3, 5, false, false, 0, 0}},
        {{}, left, 0, 2, false, {7, 2, false, false, 0, 0}},
        {{}, right, 7, 2, false, {0, 2, false, false, 0, 0}},
        {{}, up, 5, 0, false, {5, 7, false, false, 0, 0}},
        {{}, down, 5, 7, false, {5, 0, false, false, 0, 0}},
        {{}, space, 5, 7, false, {5, 7, true, false, 0, 0}},
        {{}, a_key, 5, 7, false, {5, 7, false, false, 0, 0}},
        {{}, escape, 0, 0, false, {0, 0, false, false, 0, 0}},
    };
    run(std::begin(cases), std::end(cases));
}

// With a stone selected a direction key names the neighbour to swap with, never across
// an edge; the cursor stays where it is and the selection ends with the swap.
TEST_F(Game_Input, SwapTargetsStopAtTheEdges) {
    const Case cases[] = {
        {{}, left, 3, 4, true, {3, 4, false, true, 2, 4}},
        {{}, right, 3, 4, true, {3, 4, false, true, 4, 4}},
        {{}, up, 3, 4, true, {3, 4, false, true, 3, 3}},
        {{}, down, 3, 4, true, {3, 4, false, true, 3, 5}},
        {{}, right, 6, 0, true, {6, 0, false, true, 7, 0}},
        {{}, down, 0, 6, true, {0, 6, false, true, 0, 7}},
        {{}, right, 7, 3, true, {7, 3, true, false, 0, 0}},
        {{}, left, 0, 3, true, {0, 3, true, false, 0, 0}},
        {{}, up, 4, 0, true, {4, 0, true, false, 0, 0}},
        {{}, down, 4, 7, true, {4, 7, true, false, 0, 0}},
        {{}, space, 7, 3, true, {7, 3, false, false, 0, 0}},
        {{}, a_key, 7, 3, true, {7, 3, true, false, 0, 0}},
    };
    run(std::begin(cases), std::end(cases));
}

// One scancode configured for several functions does each of them, in the order up-left
// before right-down for the target and left, up, right, down, select for the cursor.
TEST_F(Game_Input, ScancodeForSeveralFunctionsDoesEachInOrder) {
    const Case cases[] = {
        // Left and select on one key: the cursor moves and the stone is selected.
        {{up, down, a_key, right, a_key}, a_key, 0, 0, false, {7, 0, true, false, 0, 0}},
        // Selected: the swap ends the selection, then select starts a new one.
        {{up, down, a_key, right, a_key}, a_key, 3, 3, true, {3, 3, true, true, 2, 3}},
        // Up and right on one key: both move the cursor; as a target right overwrites up.
        {{a_key, down, left, a_key, space}, a_key, 3, 3, false, {4, 2, false, false, 0, 0}},
        {{a_key, down, left, a_key, space}, a_key, 3, 3, true, {3, 3, false, true, 4, 3}},
        {{a_key, down, left, a_key, space}, a_key, 7, 3, true, {7, 3, false, true, 7, 2}},
        // Left and right on one key cancel out when moving; the target is to the right.
        {{up, down, a_key, a_key, space}, a_key, 0, 5, false, {0, 5, false, false, 0, 0}},
        {{up, down, a_key, a_key, space}, a_key, 7, 5, true, {7, 5, false, true, 6, 5}},
        // All five on one key at the top-left corner.
        {{a_key, a_key, a_key, a_key, a_key}, a_key, 0, 0, false, {0, 0, true, false, 0, 0}},
        {{a_key, a_key, a_key, a_key, a_key}, a_key, 0, 0, true, {0, 0, true, true, 0, 1}},
    };
    run(std::begin(cases), std::end(cases));
}

TEST(LinePoints, FirstLinesAndCascadesAtLevelsOneToThree) {
    struct Case {
        unsigned delay;
        int length;
        bool first;
        int points;
    } cases[] = {
        {500, 3, true, 60},   {500, 4, true, 80},   {500, 5, true, 100},   {500, 6, true, 120},
        {500, 3, false, 120}, {500, 4, false, 160}, {500, 5, false, 200},  {500, 6, false, 240},
        {375, 3, true, 80},   {375, 4, true, 106},  {375, 3, false, 160},  {375, 5, false, 266},
        {281, 3, true, 106},  {281, 6, false, 427}, {1, 6, false, 120000},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.length << " at " << k.delay << " ms");
        EXPECT_EQ(Rowbreaker::line_points(k.length, k.delay, k.first), k.points);
    }
}

// Escape ends the game whatever the keys are; a key that matches no function changes
// nothing but redraws the cursor frame.
TEST_F(Game_Input, EscapeQuitsEvenAsAGameKeyAndOtherKeysOnlyRedraw) {
    Screenupdater& u = game.updater;
    u.reset();
    u.time_left = 50;
    u.cursor_column = 2;
    u.cursor_row = 1;
    set(escape, down, left, right, space);
    text_memory::scrub(0);
    EXPECT_TRUE(game.play(a_key));
    EXPECT_EQ(u.cursor_column, 2);
    EXPECT_EQ(u.cursor_row, 1);
    EXPECT_FALSE(u.selected);
    // The brown frame around the stone at screen column 29, row 4.
    EXPECT_EQ(text_memory::character(29, 3), 220);
    EXPECT_EQ(text_memory::attribute(29, 3), 6);
    EXPECT_EQ(text_memory::character(28, 4), 219);
    EXPECT_EQ(text_memory::character(33, 5), 219);
    EXPECT_EQ(text_memory::character(30, 6), 223);

    EXPECT_FALSE(game.play(escape));
    EXPECT_EQ(u.time_left, -1);
    EXPECT_EQ(u.cursor_row, 1);
    u.reset();
}

// Once the clock has run out, every key ends the game and moves nothing.
TEST_F(Game_Input, AfterTheTimeRanOutEveryKeyEndsTheGame) {
    Screenupdater& u = game.updater;
    for (unsigned char key : {left, space, a_key}) {
        u.reset();
        u.time_left = 0;
        EXPECT_FALSE(game.play(key));
        EXPECT_EQ(u.cursor_column, 0);
        EXPECT_FALSE(u.selected);
    }
    u.reset();
}
