// A counter thread of the demo with the real clock and the shared screen lock: it draws
// only while it holds the lock, and its first drawing shows the counter's starting value.
#include "boot/kernel_entry.h"
#include "devices/rtc.h"
#include "game/loop.h"
#include "sync/guarded_semaphore.h"
#include "tests/images/support/check.h"
#include "tests/images/support/clocked_start.h"
#include "tests/images/support/screen.h"
#include "threads/guarded_organizer.h"
#include "threads/stack.h"
#include "threads/thread.h"

namespace {
constexpr int column = 20, row = 23;

bool counter_shows(const char* text) {
    const char* cell = reinterpret_cast<const char*>(0xb8000) + 2 * (80 * row + column);
    for (int i = 0; text[i]; i++)
        if (cell[2 * i] != text[i])
            return false;
    return true;
}

Stack<8192> loop_stack;
Loop counter(loop_stack.top(), 100);

struct Tester : Thread {
    Stack<8192> stack;
    Tester() : Thread(stack.bytes + sizeof stack.bytes) {}
    void action() override {
        fill_screen('.', 7);
        counter.set_position(column, row);
        screen_lock.p();
        organizer.ready(counter);
        sleep_for(300);
        check(counter_shows("........"),
              "the counter draws nothing while another holds screen_lock");
        // Handing the lock over: the counter, waiting for it, draws once and gives it back.
        screen_lock.v();
        screen_lock.p();
        check(counter_shows("0x0     "), "its first drawing shows 0x0: drawn, then counted");
        screen_lock.v();
        finish();
    }
} tester;
} // namespace

void kernel_main() {
    clocked_start(tester, rtc);
}
