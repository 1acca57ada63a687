/*
 * Enters the guard before starting the timer and the clock, then hands control to the scheduler;
 * should schedule come back, a failed check is recorded before the image ends.
 */
#include "tests/images/support/clocked_start.h"

#include "devices/rtc.h"
#include "devices/watch.h"
#include "interrupts/guard.h"
#include "machine/cpu.h"
#include "tests/images/support/check.h"
#include "threads/guarded_organizer.h"
#include "threads/thread.h"

void clocked_start(Thread& first, RTC& clock) {
    cpu.enable_int();
    organizer.ready(first);
    guard.enter();
    watch.start();
    clock.install();
    organizer.schedule();
    check(false, "the scheduler returned");
    finish();
}
