#pragma once

// The game's board and where the game stands on the 80 x 25 text screen.

// Cells are indexed [column][row]: column 0 at the left, row 0 at the top.
constexpr int board_columns = 8;
constexpr int board_rows = 8;
// Stone kinds are 0 .. stone_kinds - 1; the drawing takes any other kind for a blank cell.
constexpr int stone_kinds = 7;
constexpr signed char no_stone = -1;
// A line is a run of this many equal stones in a row or a column; a longer run is
// cleared as its first longest_line stones.
constexpr int shortest_line = 3;
constexpr int longest_line = 6;

// A stone is 4 x 2 character cells; neighbours stand 6 columns and 3 rows apart, which
// leaves room for the cursor's frame: the frames of vertical neighbours share a row.
constexpr int stone_width = 4;
constexpr int stone_height = 2;
constexpr int board_left = 17;
constexpr int board_top = 1;
constexpr int cell_width = 6;
constexpr int cell_height = 3;

// The screen column and row of the top-left character of a board cell's stone.
constexpr int screen_x(int column) {
    return board_left + cell_width * column;
}
constexpr int screen_y(int row) {
    return board_top + cell_height * row;
}

// The status panel: each label where its text starts, each number right-aligned in its
// field, and the time bar, two columns wide and filled from its bottom row upwards.
struct Screen_Place {
    int x;
    int y;
};
struct Number_Field {
    int x;
    int y;
    int width;
};
constexpr Screen_Place level_label = {64, 1};
constexpr Number_Field level_field = {78, 1, 2};
constexpr Screen_Place score_label = {64, 3};
constexpr Number_Field score_field = {65, 4, 15};
constexpr Screen_Place lines_label = {64, 6};
constexpr Number_Field lines_field = {71, 7, 9};
constexpr Screen_Place time_label = {3, 1};
constexpr int time_bar_x = 7;
constexpr int time_bar_bottom = 23;
constexpr int time_bar_rows = 20;

// The band of the level-rise and game-over pictures spans the screen from a line of upper
// half blocks at its top row to one of lower half blocks at its bottom row.
constexpr int band_top = 7;
constexpr int band_bottom = 17;
