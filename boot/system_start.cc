#include "boot/system_start.h"

#include "devices/cga_stream.h"
#include "devices/guarded_keyboard.h"
#include "devices/rtc.h"
#include "devices/watch.h"
#include "interrupts/guard.h"
#include "machine/cpu.h"
#include "threads/guarded_organizer.h"

// The boot thread takes the guard here and keeps it: from then on every epilogue waits
// until the first thread leaves the guard in launch, and the boot stack is abandoned for
// good.
void start_system(Thread& first) {
    keyboard.install();
    cpu.enable_int();
    organizer.ready(first);
    guard.enter();
    watch.start();
    rtc.install();
    organizer.schedule();
    console.show_fault("Holy crap the scheduler terminated!");
    for (;;)
        cpu.halt();
}
