#include "game/screenupdater.h"

#include "devices/cga_stream.h"
#include "devices/rtc.h"
#include "game/board.h"
#include "game/random.h"
#include "game/stone_glyphs.h"
#include "sync/guarded_semaphore.h"
#include "threads/guarded_organizer.h"

namespace {
constexpr char full_block = static_cast<char>(219);
constexpr char upper_half_block = static_cast<char>(223);

constexpr int full_time = 120;
// Each half cell of the time bar stands for this many periods.
constexpr int time_per_half_cell = 3;
// Pauses in milliseconds: a cleared line stands blank, the stones above fall one
// character row a step, the level-rise picture stands.
constexpr int blank_line_pause = 200, fall_step_pause = 100, level_up_pause = 2000;
constexpr unsigned lines_per_level = 25;
constexpr unsigned char band_colour = 31; // white on blue
constexpr unsigned char number_colour = 14;
// Brown; a selected stone's frame green or blue by blink phase.
constexpr unsigned char cursor_colour = 6, blink_colours[2] = {2, 1};

// The clock's raw registers, BCD or binary as the firmware keeps them: every generator
// made within one second of the clock yields the same stones.
unsigned seed_from_clock() {
    int year, month, day, hour, minute, second;
    rtc.read_time(year, month, day, hour, minute, second);
    return unsigned(second) + 3600u * unsigned(hour) + 60u * unsigned(minute);
}

signed char new_stone(Random& random) {
    return static_cast<signed char>(random.next() % stone_kinds);
}
} // namespace

Screenupdater::Screenupdater(void* tos) : Thread(tos) {
    reset();
}

void Screenupdater::reset() {
    blink_tick = 0;
    blink_phase = false;
    cursor_column = 0;
    cursor_row = 0;
    selected = false;
    cursor_visible = true;
    delay = 500;
    lines_eliminated = 0;
    score = 0;
    level = 1;
    time_left = full_time;
    load_glyphs();
}

// The font plane hides the text memory while it is open, so all 20 glyphs go in one
// opening. Without a VGA the stones are solid blocks and nothing is loaded.
void Screenupdater::load_glyphs() {
    if (!console.is_vga())
        return;
    console.open_font_planes();
    for (int i = 0; i < stone_glyph_count; i++)
        console.load_glyph(static_cast<unsigned char>(first_stone_glyph + i), glyph_bitmaps[i]);
    console.close_font_planes();
}

void Screenupdater::fill_board() {
    Random random(seed_from_clock());
    for (auto& column : board)
        for (signed char& cell : column)
            cell = new_stone(random);
}

void Screenupdater::swap(int column1, int row1, int column2, int row2) {
    auto inside = [](int column, int row) {
        return column >= 0 && column < board_columns && row >= 0 && row < board_rows;
    };
    if (!inside(column1, row1) || !inside(column2, row2))
        return;
    signed char kept = board[column1][row1];
    board[column1][row1] = board[column2][row2];
    board[column2][row2] = kept;
}

int Screenupdater::find_line(bool animate) {
    auto run = [this](int column, int row, int length, int dc, int dr) {
        for (int k = 1; k < length; k++)
            if (board[column + k * dc][row + k * dr] != board[column][row])
                return false;
        return true;
    };
    for (int length = longest_line; length >= shortest_line; length--) {
        for (int column = 0; column <= board_columns - length; column++)
            for (int row = 0; row < board_rows; row++)
                if (run(column, row, length, 1, 0)) {
                    clear_and_refill(column, row, length, true, animate);
                    return length;
                }
        for (int column = 0; column < board_columns; column++)
            for (int row = 0; row <= board_rows - length; row++)
                if (run(column, row, length, 0, 1)) {
                    clear_and_refill(column, row, length, false, animate);
                    return length;
                }
    }
    return 0;
}

void Screenupdater::clear_and_refill(int column, int row, int length, bool horizontal,
                                     bool animate) {
    if (animate)
        lines_eliminated++;
    Random random(seed_from_clock());
    int columns = horizontal ? length : 1;
    if (animate) {
        for (int k = 0; k < length; k++)
            draw_stone(screen_x(horizontal ? column + k : column),
                       screen_y(horizontal ? row : row + k), no_stone);
        pause(blank_line_pause);
        // The board stays as it is while the stones above fall one character row per
        // step; each one's blank frame wipes out the trail it leaves.
        int steps = row > 0 ? (horizontal ? cell_height : cell_height * length) : 0;
        for (int s = 1; s <= steps; s++) {
            for (int c = column; c < column + columns; c++)
                for (int r = 0; r < row; r++) {
                    draw_stone(screen_x(c), screen_y(r) + s, board[c][r]);
                    draw_frame(screen_x(c), screen_y(r) + s, 0, false);
                }
            pause(fall_step_pause);
        }
    }
    if (horizontal) {
        for (int c = column; c < column + length; c++) {
            for (int r = row; r > 0; r--)
                board[c][r] = board[c][r - 1];
            board[c][0] = new_stone(random);
        }
    } else {
        for (int r = row + length - 1; r >= length; r--)
            board[column][r] = board[column][r - length];
        for (int k = 0; k < length; k++)
            board[column][k] = new_stone(random);
    }
    if (animate)
        draw_board();
}

// Every thread is a Thread, so the active entrant is one; it sleeps on its own buzzer.
void Screenupdater::pause(int ms) {
    static_cast<Thread*>(organizer.active())->sleep_for(ms);
}

void Screenupdater::draw_stone(int x, int y, signed char kind) {
    bool stone = kind >= 0 && kind < stone_kinds;
    for (int i = 0; i < stone_width * stone_height; i++) {
        char c = 0;
        unsigned char colour = 0;
        if (stone) {
            c = console.is_vga() ? static_cast<char>(stone_glyphs[kind][i]) : full_block;
            colour = stone_colours[kind];
        }
        console.show(x + i % stone_width, y + i / stone_width, c, colour);
    }
}

void Screenupdater::draw_board() {
    for (int column = 0; column < board_columns; column++)
        for (int row = 0; row < board_rows; row++)
            draw_stone(screen_x(column), screen_y(row), board[column][row]);
}

// The top edge sits in the lower half of its cells and the bottom edge in the upper
// half, so the frames of vertically neighbouring stones share a character row.
void Screenupdater::draw_frame(int x, int y, unsigned char colour, bool on) {
    unsigned char c = on ? colour : 0;
    for (int k = -1; k <= stone_width; k++) {
        console.show(x + k, y - 1, on ? lower_half_block : 0, c);
        console.show(x + k, y + stone_height, on ? upper_half_block : 0, c);
    }
    for (int k = 0; k < stone_height; k++) {
        console.show(x - 1, y + k, on ? full_block : 0, c);
        console.show(x + stone_width, y + k, on ? full_block : 0, c);
    }
}

void Screenupdater::draw_cursor() {
    for (int column = 0; column < board_columns; column++)
        for (int row = 0; row < board_rows; row++)
            if (!cursor_visible || column != cursor_column || row != cursor_row)
                draw_frame(screen_x(column), screen_y(row), 0, false);
    if (!cursor_visible)
        return;
    unsigned char colour = cursor_colour;
    if (selected) {
        // 256 ticks are half a second of the 512 Hz clock.
        if (rtc.ticks() >> 8 != blink_tick) {
            blink_tick = rtc.ticks() >> 8;
            blink_phase = !blink_phase;
        }
        colour = blink_colours[blink_phase];
    }
    draw_frame(screen_x(cursor_column), screen_y(cursor_row), colour, true);
}

void Screenupdater::draw_status() {
    console.setpos(level_label.x, level_label.y);
    console << grey << "Level:" << endl;
    console.setpos(score_label.x, score_label.y);
    console << "Score:" << endl;
    console.setpos(lines_label.x, lines_label.y);
    console << "Lines eliminated" << endl;
    console.setpos(time_label.x, time_label.y);
    console << "Time left:" << endl;
    draw_status_values();
}

// Time above a full bar becomes points after the score is drawn: they show next time.
// Each unit of the bar is half a character cell.
void Screenupdater::draw_status_values() {
    auto print = [](Number_Field f, int value) {
        console.print_number(f.x, f.y, value, f.width, false, number_colour);
    };
    print(level_field, level);
    print(score_field, score);
    print(lines_field, static_cast<int>(lines_eliminated));
    if (time_left > full_time) {
        score += time_left - full_time;
        time_left = full_time;
    }
    int h = time_left / time_per_half_cell;
    for (int k = 0; k < time_bar_rows; k++) {
        char c = h >= 2 * k + 2 ? full_block : h == 2 * k + 1 ? lower_half_block : ' ';
        console.show(time_bar_x, time_bar_bottom - k, c, number_colour);
        console.show(time_bar_x + 1, time_bar_bottom - k, c, number_colour);
    }
}

void Screenupdater::action() {
    for (;;) {
        period();
        sleep_for(static_cast<int>(delay));
    }
}

void Screenupdater::period() {
    screen_lock.p();
    time_left--;
    if (time_left > 0) {
        score++;
        if (lines_eliminated >= lines_per_level * unsigned(level))
            level_up();
        if (cursor_visible && selected)
            draw_cursor();
        draw_status_values();
    } else {
        game_over();
    }
    screen_lock.v();
}

// Blue from row 8 to 16, with a thin white line at its top and bottom edge.
void Screenupdater::draw_band() {
    for (int x = 0; x < screen_columns; x++) {
        console.show(x, band_top, upper_half_block, band_colour);
        console.show(x, band_bottom, lower_half_block, band_colour);
        for (int y = band_top + 1; y < band_bottom; y++)
            console.show(x, y, ' ', band_colour);
    }
}

// The lock stays held through the pause and the new board, so the player cannot move.
// The period shrinks by a quarter each level but never below 1 ms: it divides the move
// scores.
void Screenupdater::level_up() {
    draw_band();
    console.draw_big_text(8, 9, "LEVEL UP", band_colour);
    sleep_for(level_up_pause);
    level++;
    console.clear(7);
    fill_board();
    while (find_line(false)) {
    }
    score += time_left;
    delay = delay * 3 / 4;
    if (delay < 1)
        delay = 1;
    time_left = full_time;
    draw_status();
    draw_board();
    draw_cursor();
}

// The thread leaves the rotation until the next game readies it, and then goes on here.
void Screenupdater::game_over() {
    draw_band();
    console.draw_big_text(4, 8, "GAME OVER", band_colour);
    console.setpos(4, 15);
    console.set_attribute(15, 1);
    console << "... weil du nix kannst!" << endl;
    console.setpos(4, 16);
    console << "Press any key to quit." << endl;
    screen_lock.v();
    organizer.exit();
    screen_lock.p();
}
