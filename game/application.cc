/*
 * Starts three counter loops, then redraws the banner after each key read. The offset lives in
 * action and stays below the banner length, so the text wraps around.
 */
#include "game/application.h"

#include "devices/cga_stream.h"
#include "devices/guarded_keyboard.h"
#include "threads/guarded_organizer.h"

namespace {
const char banner[] = "Du kannst mich mit 1 nach links verschieben, und mit 2 nach rechts. ";
// Leaves out the terminating zero, which would otherwise rotate through the text.
constexpr int banner_length = sizeof banner - 1;
constexpr int banner_row = 10;
constexpr unsigned char banner_colour = 78;
constexpr unsigned char key_1 = 2, key_2 = 3;
} // namespace

Application::Application(void* tos)
    : Thread(tos), loops{Loop(loop_stacks[0].top()), Loop(loop_stacks[1].top()),
                         Loop(loop_stacks[2].top())} {}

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
    // Positions come before readying, as the Loop constructor sets none.
    loops[0].set_position(0, 21);
    loops[1].set_position(60, 22);
    loops[2].set_position(20, 23);
    for (auto& loop : loops)
        organizer.ready(loop);
    int offset = 0;
    for (;;) {
        draw_banner(offset);
        offset = next_offset(offset, keyboard.read_key());
    }
}
