#pragma once
#include "game/screenupdater.h"
#include "threads/stack.h"
#include "threads/thread.h"

// The game thread: the introduction, the key dialog, the moves of a game and its end.
// Its updater holds the state of the game and is the game's clock thread.
class Rowbreaker : public Thread {
public:
    Stack<16384> updater_stack;
    // Scancodes of the five game keys; the key dialog changes them for the rest of the run.
    unsigned char key_up;
    unsigned char key_down;
    unsigned char key_left;
    unsigned char key_right;
    unsigned char key_select;
    Screenupdater updater;

    // Scancodes (set 1) of the keys the game starts with, and of the keys that always
    // quit a game, open the key dialog and start a game.
    static constexpr unsigned char default_up = 72, default_down = 80, default_left = 75,
                                   default_right = 77, default_select = 57;
    static constexpr unsigned char escape_key = 1, t_key = 20, s_key = 31;

    explicit Rowbreaker(void* tos);
    void action() override REQUIRES(!guard);

    // What one key does to the cursor and the selection during a game.
    struct Move {
        int column;
        int row;
        bool selected;
        // The stone under the old cursor swaps with the one at the target.
        bool swap;
        int target_column;
        int target_row;
    };
    Move decide(unsigned char scancode, int column, int row, bool selected) const;
    // A line's points: the first line of a move, or one more of the cascade it sets off.
    static int line_points(int length, unsigned delay, bool first);
    // Acts on one key of a game; false once the game has ended.
    bool play(unsigned char scancode) REQUIRES(!guard);

private:
    // True when the player asked for a game; false after the introduction or the dialog.
    bool introduction() REQUIRES(!guard);
    void key_dialog() REQUIRES(!guard);
    void new_game() REQUIRES(!guard);
    void swap_with(int column, int row) REQUIRES(!guard);
    void end_game() REQUIRES(!guard);
};

extern Rowbreaker game;
