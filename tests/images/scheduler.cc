// build: optimised
// Round-robin through resume, with three threads and no timer, so that the order comes
// from the scheduler alone. The system starts through resume with nobody active.
#include "boot/kernel_entry.h"
#include "interrupts/guard.h"
#include "machine/cpu.h"
#include "tests/images/support/check.h"
#include "tests/images/support/image_thread.h"
#include "threads/guarded_organizer.h"

namespace {

char notes[64];
int noted;
int exited;

void note(char c) {
    if (noted < 63)
        notes[noted++] = c;
}

bool notes_are(const char* expected) {
    int i = 0;
    for (; expected[i]; i++)
        if (i >= noted || notes[i] != expected[i])
            return false;
    return i == noted;
}

bool screen_shows(const char* text) {
    auto* cells = reinterpret_cast<const volatile char*>(0xb8000);
    for (int start = 0; start < 2000; start++) {
        int i = 0;
        while (text[i] && start + i < 2000 && cells[2 * (start + i)] == text[i])
            i++;
        if (!text[i])
            return true;
    }
    return false;
}

void body(Image_Thread& self);
Image_Thread a('A', body), b('B', body), c('C', body);

// Three rounds of resume; then each leaves through exit, and the last one out readies
// the other two, which go on right after their exit.
void body(Image_Thread& self) {
    if (self.name == 'A')
        check(screen_shows("I have no idea who is active, thus I cannot requeue the current "
                           "Thread!"),
              "resume with nobody active says so on the screen and starts the first thread");
    for (int round = 0; round < 3; round++) {
        note(self.name);
        organizer.resume();
    }
    note(self.name + ('a' - 'A'));
    if (++exited < 3) {
        organizer.exit();
        note(self.name == 'A' ? '1' : '2');
        organizer.exit();
    }
    check(notes_are("ABCABCABCabc"), "with A active and B, C ready, resume gives B, C, A, B...");
    organizer.ready(a);
    organizer.ready(b);
    organizer.resume();
    check(notes_are("ABCABCABCabc12"),
          "a thread that left through exit continues after it once readied, in order");
    finish();
}

} // namespace

void kernel_main() {
    cpu.enable_int();
    organizer.ready(a);
    organizer.ready(b);
    organizer.ready(c);
    guard.enter();
    organizer.Organizer::resume();
    check(false, "resume with nobody active does not return");
    finish();
}
