#include "game/rowbreaker.h"

#include "devices/cga_stream.h"
#include "devices/guarded_keyboard.h"
#include "game/board.h"
#include "sync/guarded_semaphore.h"
#include "threads/guarded_organizer.h"

namespace {
constexpr int failed_swap_penalty = 100;
constexpr int time_per_stone = 8;
// Pauses in milliseconds: the failed swap stands on the screen, GAME OVER stands before
// the screen is cleared, and the end of a game looks this often whether the updater has
// left the processor yet.
constexpr int failed_swap_pause = 1000, game_over_pause = 1500, exit_poll = 20;

const char* const rules[] = {
    "Ziel des Spiels ist es, 3 oder mehr gleichfarbige Steine in eine Reihe",
    "zu bekommen. Dazu darf aber immer nur ein einziger Stein bewegt werden.",
    "Ergeben sich durch den einen bewegten Stein keine Reihen von 3 oder mehr",
    "Steinen die sich dann in Luft aufloesen, bewegt sich der Stein wieder",
    "zurueck und es gibt Punktabzug.",
    "Je hoeher das Level desto schneller verbraucht sich das Zeitpolster.",
    "Steuerung: Den zu vertauschenden Stein auswaehlen, und dann mit einer",
    "der Richtungstasten den Tauschpartner auswaehlen.",
};
} // namespace

// The updater's stack top comes from the address of the bytes, not top(): the compiler
// counts a member call on the still indeterminate stack as a use of its contents.
Rowbreaker::Rowbreaker(void* tos)
    : Thread(tos), key_up(default_up), key_down(default_down), key_left(default_left),
      key_right(default_right), key_select(default_select),
      updater(updater_stack.bytes + sizeof updater_stack.bytes) {}

void Rowbreaker::action() {
    while (!introduction()) {
    }
    new_game();
    while (play(keyboard.read_key().scancode())) {
    }
    end_game();
}

bool Rowbreaker::introduction() {
    console << grey << endl << "Willkommen zu Rowbreaker" << endl;
    for (const char* line : rules)
        console << line << endl;
    console << endl << "(t)astenbelegung aendern  oder  (s)piel starten?" << endl;
    unsigned char answer = keyboard.read_key().scancode();
    if (answer == t_key)
        key_dialog();
    return answer == s_key;
}

void Rowbreaker::key_dialog() {
    const struct {
        const char* question;
        unsigned char* key;
    } dialog[] = {
        {"Taste fuer nach oben?", &key_up},      {"Taste fuer nach unten?", &key_down},
        {"Taste fuer nach links?", &key_left},   {"Taste fuer nach rechts?", &key_right},
        {"Taste fuer auswaehlen?", &key_select},
    };
    for (auto& step : dialog) {
        console << step.question << endl;
        *step.key = keyboard.read_key().scancode();
    }
}

// The updater is not running yet, so the board is set up without the lock.
void Rowbreaker::new_game() {
    console.clear(7);
    updater.reset();
    updater.fill_board();
    while (updater.find_line(false)) {
    }
    updater.draw_status();
    updater.draw_board();
    updater.draw_cursor();
    organizer.ready(updater);
}

bool Rowbreaker::play(unsigned char scancode) {
    if (scancode == escape_key) {
        screen_lock.p();
        updater.time_left = -1;
        screen_lock.v();
        return false;
    }
    screen_lock.p();
    if (updater.time_left <= 0) {
        screen_lock.v();
        return false;
    }
    Move move = decide(scancode, updater.cursor_column, updater.cursor_row, updater.selected);
    if (move.swap)
        swap_with(move.target_column, move.target_row);
    updater.cursor_column = move.column;
    updater.cursor_row = move.row;
    updater.selected = move.selected;
    updater.draw_cursor();
    screen_lock.v();
    return true;
}

Rowbreaker::Move Rowbreaker::decide(unsigned char scancode, int column, int row,
                                    bool selected) const {
    // The selection the key finds decides between swapping and moving: the key that ends a
    // selection with a swap does not move the cursor as well.
    Move move = {column, row, selected, false, column, row};
    if (selected) {
        // No wrap-around for a swap: at the edge of the board the key does nothing.
        if (scancode == key_left && column > 0)
            move = {column, row, false, true, column - 1, row};
        if (scancode == key_up && row > 0)
            move = {column, row, false, true, column, row - 1};
        if (scancode == key_right && column < board_columns - 1)
            move = {column, row, false, true, column + 1, row};
        if (scancode == key_down && row < board_rows - 1)
            move = {column, row, false, true, column, row + 1};
    } else {
        if (scancode == key_left)
            move.column = (move.column + board_columns - 1) % board_columns;
        if (scancode == key_up)
            move.row = (move.row + board_rows - 1) % board_rows;
        if (scancode == key_right)
            move.column = (move.column + 1) % board_columns;
        if (scancode == key_down)
            move.row = (move.row + 1) % board_rows;
    }
    if (scancode == key_select)
        move.selected = !move.selected;
    return move;
}

int Rowbreaker::line_points(int length, unsigned delay, bool first) {
    return static_cast<int>(unsigned(length) * (first ? 10000u : 20000u) / delay);
}

// The lock is held throughout, the pauses included, so the clock waits for the move.
void Rowbreaker::swap_with(int column, int row) {
    const int c = updater.cursor_column, r = updater.cursor_row;
    updater.swap(c, r, column, row);
    updater.cursor_visible = false;
    updater.draw_cursor();
    updater.draw_board();
    int length = updater.find_line(true);
    if (length == 0) {
        updater.score -= failed_swap_penalty;
        sleep_for(failed_swap_pause);
        updater.swap(c, r, column, row);
        updater.draw_board();
    }
    for (bool first = true; length; length = updater.find_line(true), first = false) {
        updater.score += line_points(length, updater.delay, first);
        updater.time_left += time_per_stone * length;
    }
    updater.cursor_visible = true;
    updater.draw_cursor();
    updater.selected = false;
}

// The updater shows GAME OVER within one period and then leaves the processor. The next
// game readies it again, which it may only do once the updater is in no queue at all.
void Rowbreaker::end_game() {
    sleep_for(game_over_pause);
    while (!organizer.outside(updater))
        sleep_for(exit_poll);
    console.clear(7);
    console.setpos(0, 0);
}
