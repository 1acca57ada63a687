// build: optimised
// Semaphores between real threads under preemption: waiters are released in the order
// they blocked, a release goes to the waiter and not to a later p, and a semaphore of
// 1 keeps a section exclusive while its holder yields.
#include "boot/kernel_entry.h"
#include "devices/watch.h"
#include "interrupts/guard.h"
#include "machine/cpu.h"
#include "sync/guarded_semaphore.h"
#include "tests/images/support/check.h"
#include "tests/images/support/image_thread.h"
#include "threads/guarded_organizer.h"

namespace {

char notes[32];
int noted;

void note(char c) {
    cpu.disable_int();
    if (noted < 31)
        notes[noted++] = c;
    cpu.enable_int();
}

bool notes_are(const char* expected) {
    int i = 0;
    for (; expected[i]; i++)
        if (i >= noted || notes[i] != expected[i])
            return false;
    return i == noted;
}

Guarded_Semaphore gate_sem(0), lock(1), parking(0);

void releaser(Image_Thread& self);
void waiter(Image_Thread& self);
void locker(Image_Thread& self);
Image_Thread a('A', releaser), b('B', waiter), c('C', waiter);
Image_Thread d('D', locker), e('E', locker), f('F', locker);

void waiter(Image_Thread& self) {
    gate_sem.p();
    note(self.name);
    if (self.name == 'C')
        gate_sem.v();
    parking.p();
}

// B and C block first (they are ahead in the ready queue). Both permits go straight
// to them, so A's own p blocks until C gives one back.
void releaser(Image_Thread& self) {
    check(b.waiting_in() == &gate_sem && c.waiting_in() == &gate_sem,
          "B and C wait in the semaphore");
    gate_sem.v();
    gate_sem.v();
    gate_sem.p();
    note(self.name);
    check(notes_are("BCA"), "two waiters are released in the order they blocked, before a "
                            "later p");
    noted = 0;
    organizer.ready(d);
    organizer.ready(e);
    organizer.ready(f);
    parking.p();
}

volatile int inside, most_inside;
int acquisitions;

void locker(Image_Thread& self) {
    for (int round = 0; round < 2; round++) {
        lock.p();
        note(self.name);
        if (++inside > most_inside)
            most_inside = inside;
        organizer.resume();
        organizer.resume();
        inside = inside - 1;
        acquisitions++;
        lock.v();
    }
    if (acquisitions < 6)
        parking.p();
    check(most_inside == 1, "a semaphore of 1 lets one thread in at a time");
    check(notes_are("DEFDEF"), "the lock passes to the waiters in turn");
    finish();
}

} // namespace

void kernel_main() {
    cpu.enable_int();
    organizer.ready(b);
    organizer.ready(c);
    organizer.ready(a);
    guard.enter();
    watch.start();
    organizer.Organizer::schedule();
    check(false, "schedule starts the first thread and never returns");
    finish();
}
