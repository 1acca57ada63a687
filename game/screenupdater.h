#pragma once
#include "game/board.h"
#include "threads/thread.h"

// The whole state of a running game and the game's clock: its thread counts the time
// down once per period, raises the level and ends the game. Both game threads call the
// operations with screen_lock held; none of them takes a lock itself. Those that sleep or
// wait run at thread level, without the guard.
class Screenupdater : public Thread {
public:
    // Clock ticks / 256 when the blink phase last changed.
    unsigned blink_tick;
    // Which of the two colours the frame of a selected stone shows.
    bool blink_phase;
    int cursor_column;
    int cursor_row;
    // The stone under the cursor is selected; the next direction key swaps it.
    bool selected;
    // False while a swap is being processed: no cursor frame is drawn.
    bool cursor_visible;
    // Stone kinds, indexed [column][row], column 0 first.
    signed char board[board_columns][board_rows];
    // Period of the countdown in milliseconds; also the divisor of the move scores.
    unsigned delay;
    unsigned lines_eliminated;
    int score;
    int level;
    // Periods left; 120 is a full bar.
    int time_left;

    explicit Screenupdater(void* tos);

    // Fields to the start of a game, glyphs into the font; the board is not touched.
    void reset();
    void fill_board();
    // Exchanges two stones; indices outside the board make it do nothing.
    void swap(int column1, int row1, int column2, int row2);
    // Clears the first line of 3 to 6 equal stones (longest first, horizontal before
    // vertical, leftmost, then topmost) and returns its length, or 0 when there is none.
    int find_line(bool animate) REQUIRES(!guard);
    // Removes the line, lets the stones above fall and fills the top with new stones;
    // animated, it is counted, shown step by step with the calling thread asleep between
    // the steps, and the board redrawn.
    void clear_and_refill(int column, int row, int length, bool horizontal, bool animate)
        REQUIRES(!guard);

    // A stone at screen position x, y; a kind that is no stone kind blanks its cells.
    void draw_stone(int x, int y, signed char kind);
    void draw_board();
    // The ring of cells around the stone at x, y, in colour when on, blank when not.
    void draw_frame(int x, int y, unsigned char colour, bool on);
    void draw_cursor();
    void draw_status();
    void draw_status_values();

    void action() override REQUIRES(!guard);
    // One period without its pause: count down, score, raise the level or end the game.
    void period() REQUIRES(!guard);

private:
    void load_glyphs();
    void pause(int ms) REQUIRES(!guard);
    void draw_band();
    void level_up() REQUIRES(!guard);
    void game_over() REQUIRES(!guard);
};
