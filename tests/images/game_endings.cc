// machine: fast
// The game thread and its updater on the real machine, with keys fed through the keyboard
// controller: whichever way a game ends (Escape during play, during the band of a level
// rise or during a line's animation, the time running out and then a key, or a key
// during the pause after GAME OVER), the updater has left the processor by the time the
// introduction is shown, and the next game's clock runs. Readying the updater while it
// sleeps changes nothing.
#include "boot/kernel_entry.h"
#include "devices/guarded_keyboard.h"
#include "devices/rtc.h"
#include "game/rowbreaker.h"
#include "sync/guarded_semaphore.h"
#include "tests/images/support/check.h"
#include "tests/images/support/clocked_start.h"
#include "tests/images/support/kbd_inject.h"
#include "threads/guarded_organizer.h"
#include "threads/stack.h"

namespace {
constexpr int escape = Rowbreaker::escape_key, key_s = Rowbreaker::s_key,
              space = Rowbreaker::default_select, right = Rowbreaker::default_right, key_a = 30;

Screenupdater& state = game.updater;
volatile unsigned char* const text = reinterpret_cast<volatile unsigned char*>(0xb8000);

// A key pressed and released, each byte once the keyboard's prologue has taken the last.
void inject_key(int scancode) {
    const int bytes[] = {scancode, scancode | 0x80};
    for (int byte : bytes)
        if (!kbd_put(write_keyboard_buffer, byte) || !kbd_status(0x01, false))
            check(false, "the keyboard controller takes a key");
}

bool question_on_screen() {
    const char question[] = "(t)astenbelegung aendern  oder  (s)piel starten?";
    for (int y = 0; y < 25; y++) {
        int x = 0;
        while (question[x] && text[2 * (80 * y + x)] == question[x])
            x++;
        if (!question[x])
            return true;
    }
    return false;
}

bool band_on_screen() {
    return text[2 * (80 * 7)] == 223 && text[2 * (80 * 7) + 1] == 31;
}

struct Driver : Thread {
    Stack<8192> stack;
    Driver() : Thread(stack.top()) {}

    // Polls every 4 ms of machine time; false after limit_ms.
    template <class Condition> bool wait(Condition done, int limit_ms) {
        for (int waited = 0; waited < limit_ms; waited += 4) {
            if (done())
                return true;
            sleep_for(4);
        }
        return done();
    }

    int locked_time_left() {
        screen_lock.p();
        int t = state.time_left;
        screen_lock.v();
        return t;
    }

    // S at the introduction; true once the new game's clock has counted twice.
    bool start_game() {
        if (!wait(question_on_screen, 5000))
            return false;
        inject_key(key_s);
        if (!wait([] { return state.cursor_visible && state.time_left == 120; }, 5000) &&
            !wait([] { return state.time_left < 120; }, 5000))
            return false;
        int first = locked_time_left();
        return wait([&] { return locked_time_left() <= first - 2; }, 3000);
    }

    // Changes the state under the lock, as the game could have it; true once the band is up.
    template <class Change> bool change_then_band(Change change) {
        screen_lock.p();
        change();
        screen_lock.v();
        return wait(band_on_screen, 3000);
    }

    // After the ending, the introduction: the updater must be in no queue by then.
    void introduction_after(const char* ending) {
        bool shown = wait(question_on_screen, 10000);
        check(shown, ending);
        check(organizer.outside(state), "  the updater has left the processor");
        check(start_game(), "  the next game's clock runs");
    }

    // A board without lines on which swapping the stone at (3, 5) with its right-hand
    // neighbour makes a column of three in column 4.
    void set_up_line_swap() {
        screen_lock.p();
        for (int c = 0; c < 8; c++)
            for (int r = 0; r < 8; r++)
                state.board[c][r] = static_cast<signed char>((c + 3 * r) % 7);
        state.board[4][3] = state.board[4][4] = state.board[3][5] = 6;
        state.cursor_column = 3;
        state.cursor_row = 5;
        state.draw_board();
        state.draw_cursor();
        screen_lock.v();
    }

    void action() override {
        organizer.ready(game);
        check(start_game(), "the first game's clock runs");

        // The updater asleep in its period: readying it queues nothing, and the clock keeps
        // its pace of one count per 500 ms.
        int before = locked_time_left();
        organizer.ready(state);
        organizer.ready(state);
        sleep_for(2100);
        int counted = before - locked_time_left();
        check(counted >= 3 && counted <= 5, "readying the sleeping updater changes nothing");

        inject_key(escape);
        introduction_after("Escape during play");

        bool band = change_then_band([] { state.lines_eliminated = 25; });
        inject_key(escape);
        introduction_after("Escape during the band of a level rise");
        check(band, "  the band was up when Escape came");

        set_up_line_swap();
        inject_key(space);
        bool selected = wait([] { return state.selected; }, 3000);
        inject_key(right);
        bool animating = wait([] { return !state.cursor_visible; }, 3000);
        inject_key(escape);
        introduction_after("Escape during the animation of a line");
        check(selected && animating, "  Escape came while the line was being cleared");

        bool over = change_then_band([] { state.time_left = 2; });
        inject_key(key_a);
        introduction_after("the time running out, then a key");
        check(over, "  GAME OVER was up when the key came");

        inject_key(escape);
        wait(band_on_screen, 3000);
        inject_key(space);
        introduction_after("a key in the pause after GAME OVER");

        finish();
    }
};
Driver driver;
} // namespace

void kernel_main() {
    keyboard.install();
    clocked_start(driver, rtc);
}
