// The demo as the product runs it, with a mouse byte put into the idle keyboard controller
// (0xD3) half a second after the start, while no key is pending: QEMU raises line 12 for
// it and nothing on line 1. Alone, the image then feeds key 2 through 0xD2 and checks that
// the banner moved. With -fw_cfg name=opt/demo-mouse,string=1 it only reports
// "mouse byte in" on the debug console and leaves the keys to the host.
#include "boot/boot_screen.h"
#include "boot/kernel_entry.h"
#include "boot/system_start.h"
#include "game/application.h"
#include "tests/images/support/check.h"
#include "tests/images/support/fw_cfg.h"
#include "tests/images/support/kbd_inject.h"
#include "threads/guarded_organizer.h"
#include "threads/stack.h"
#include "threads/thread.h"

// The demo image's own global, as that image defines it.
Stack<16384> application_stack;
Application application(application_stack.top());

namespace {
constexpr int banner_row = 10;

bool interactive;

char banner_start() {
    return reinterpret_cast<const volatile char*>(0xb8000)[2 * 80 * banner_row];
}

struct Trigger : Thread {
    Stack<8192> stack;
    Trigger() : Thread(stack.top()) {}
    void action() override {
        organizer.ready(application);
        sleep_for(500);
        bool idle = kbd_status(0x01, false);
        bool put = kbd_put(write_mouse_buffer, 0x08);
        if (interactive) {
            if (idle && put)
                debug_print("mouse byte in\n");
            for (;;)
                sleep_for(1000);
        }
        check(idle && put, "a mouse byte put into the idle controller");
        check(kbd_status(0x01, false), "and taken out of it");
        check(banner_start() == 'D', "the banner stands as it was drawn");
        bool keyed = kbd_put(write_keyboard_buffer, 0x03) && kbd_status(0x01, false) &&
                     kbd_put(write_keyboard_buffer, 0x83) && kbd_status(0x01, false);
        for (int i = 0; i < 20 && banner_start() != 'u'; i++)
            sleep_for(100);
        check(keyed && banner_start() == 'u', "key 2 after it moves the banner to the left");
        finish();
    }
} trigger;
} // namespace

void kernel_main() {
    interactive = fw_cfg_number("opt/demo-mouse", 0) == 1;
    boot_screen(console);
    start_system(trigger);
}
