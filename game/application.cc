#include "game/application.h"

#include "devices/cga_stream.h"
#include "devices/guarded_keyboard.h"
#include "threads/guarded_organizer.h"

namespace {
const char banner[] = "Du kannst mich mit 1 nach links verschieben, und mit 2 nach rechts. ";
constexpr int banner_length = sizeof banner - 1;
constexpr int banner_row = 10;
constexpr unsigned char banner_colour = 78;
constexpr unsigned char key_1 = 2, key_2 = 3;

// Where each counter stands on the screen, below the banner, and how often it counts, in
// milliseconds. A row more needs loop_count raised and one more Loop in the constructor.
struct Counter {
    int x, y, period;
};
constexpr Counter counters[] = {
    {0, 21, 100},
    {60, 22, 100},
    {20, 23, 100},
};
static_assert(sizeof counters / sizeof counters[0] == Application::loop_count,
              "one row for each counter thread");
} // namespace

Application::Application(void* tos)
    : Thread(tos), loops{Loop(loop_stacks[0].top(), counters[0].period),
                         Loop(loop_stacks[1].top(), counters[1].period),
                         Loop(loop_stacks[2].top(), counters[2].period)} {}

int Application::next_offset(int offset, Key key) {
    if (key.scancode() == key_2)
        return (offset + 1) % banner_length;
    // Adding the length keeps the dividend from going negative: offset 0 becomes (0 + 68 - 1) % 68
    // = 67.
    if (key.scancode() == key_1)
        return (offset + banner_length - 1) % banner_length;
    return offset;
}

// Cell by cell with show: neither the cursor nor the stream is touched, so no lock.
void Application::draw_banner(int offset) {
    for (int i = 0; i < banner_length; i++)
        console.show(i, banner_row, banner[(offset + i) % banner_length], banner_colour);
}

void Application::action() {
    for (int i = 0; i < loop_count; i++)
        loops[i].set_position(counters[i].x, counters[i].y);
    for (auto& loop : loops)
        organizer.ready(loop);
    int offset = 0;
    for (;;) {
        draw_banner(offset);
        offset = next_offset(offset, keyboard.read_key());
    }
}
