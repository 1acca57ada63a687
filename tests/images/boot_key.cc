// A key pressed while the boot screen is drawn: the product's boot screen and system start
// run as in the kernel, with a key put into the keyboard controller (0xD2) before the
// drawing. It must wait there until the start enables interrupts, then be read once.
#include "boot/boot_screen.h"
#include "boot/kernel_entry.h"
#include "boot/system_start.h"
#include "devices/guarded_keyboard.h"
#include "machine/io_port.h"
#include "tests/images/support/check.h"
#include "tests/images/support/kbd_inject.h"
#include "tests/images/support/machine_state.h"
#include "threads/stack.h"
#include "threads/thread.h"

namespace {
// Returns once the byte is in the output buffer, or, with interrupts on, taken from it.
bool put_key(int byte, bool taken) {
    return kbd_put(write_keyboard_buffer, byte) && kbd_status(0x01, !taken);
}

struct Tester : Thread {
    Stack<8192> stack;
    Tester() : Thread(stack.top()) {}
    void action() override {
        check(keyboard.read_key().ascii() == 'a', "the key arrives once interrupts are on");
        check(put_key(0x30, true) && keyboard.read_key().ascii() == 'b',
              "and only once: the next read gets the next key");
        finish();
    }
} tester;
} // namespace

void kernel_main() {
    check(!interrupts_enabled() && put_key(0x1e, false),
          "a key waits in the controller at the start");
    boot_screen(console);
    check(!interrupts_enabled() && (IO_Port(0x64).inb() & 0x01),
          "the boot screen leaves it there, with interrupts off");
    start_system(tester);
}
