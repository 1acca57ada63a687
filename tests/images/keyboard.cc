// The keyboard gate on the real interrupt path, with a reader thread blocked in read_key.
// Alone, the image feeds scancodes through the 8042's "write keyboard output buffer"
// command (0xD2), which raises line 1 like a key would, and checks what the reader got.
// With -fw_cfg name=opt/keyboard-e2e,string=1 it reports every key it reads on the debug
// console instead ("key s=<scancode> a=<ascii> m=<modifier bits>"), for keys typed from
// the host; F1 makes it hold the guard until four more keyboard interrupts have come, F2
// puts a mouse byte in the controller's buffer.
#include "boot/kernel_entry.h"
#include "devices/guarded_keyboard.h"
#include "devices/watch.h"
#include "interrupts/gate_table.h"
#include "interrupts/guard.h"
#include "interrupts/secure.h"
#include "machine/cpu.h"
#include "machine/io_port.h"
#include "tests/images/support/check.h"
#include "tests/images/support/fw_cfg.h"
#include "tests/images/support/kbd_inject.h"
#include "tests/images/support/machine_state.h"
#include "threads/guarded_organizer.h"
#include "threads/stack.h"
#include "threads/thread.h"

namespace {
Stack<4096> reader_stack;
Stack<4096> driver_stack;

bool interactive;
volatile int interrupts_seen;
Key seen[64];
volatile int seen_count;

// Counts keyboard interrupts on their way to the keyboard's own prologue.
struct Counting_Gate : Gate {
    void prologue(unsigned vector) override {
        interrupts_seen = interrupts_seen + 1;
        keyboard.prologue(vector);
    }
};
Counting_Gate counting_gate;

void report(const Key& k) {
    debug_print("key s=");
    debug_number(k.scancode());
    debug_print(" a=");
    debug_number(k.ascii());
    debug_print(" m=");
    debug_number((k.shift() ? 0x01 : 0) | (k.alt_left() ? 0x02 : 0) | (k.alt_right() ? 0x04 : 0) |
                 (k.ctrl_left() ? 0x08 : 0) | (k.ctrl_right() ? 0x10 : 0) |
                 (k.caps_lock() ? 0x20 : 0) | (k.num_lock() ? 0x40 : 0) |
                 (k.scroll_lock() ? 0x80 : 0));
    debug_print("\n");
}

bool mouse_byte_in_the_buffer();

void hold_guard_for_four_interrupts() {
    Secure section;
    int start = interrupts_seen;
    debug_print("holding\n");
    spin_until(interrupts_seen, start + 4);
    debug_print("released\n");
}

struct Reader : Thread {
    Reader() : Thread(reader_stack.top()) {}
    void action() override {
        if (interactive)
            debug_print("reader waiting\n");
        for (;;) {
            Key k = keyboard.read_key();
            int n = seen_count;
            if (n < 64)
                seen[n] = k;
            seen_count = n + 1;
            if (interactive) {
                report(k);
                if (k.scancode() == 59)
                    hold_guard_for_four_interrupts();
                if (k.scancode() == 60 && mouse_byte_in_the_buffer())
                    debug_print("mouse byte in\n");
            }
        }
    }
};
Reader reader;

// One byte as if from the keyboard; returns once the prologue has taken it.
bool inject(int byte) {
    return kbd_put(write_keyboard_buffer, byte) && kbd_status(0x01, false);
}

// A keyboard interrupt that finds a mouse byte in the buffer: the key it was raised for is
// taken out here, as a handshake would, and 0xD3 puts the mouse byte in. Left there, it
// would keep every later key out; QEMU raises line 12 for it, never line 1.
bool mouse_byte_in_the_buffer() {
    cpu.disable_int();
    bool ok = kbd_put(write_keyboard_buffer, 0x2d) && kbd_status(0x01, true);
    IO_Port(0x60).inb();
    ok = ok && kbd_put(write_mouse_buffer, 0x08) && kbd_status(0x20, true);
    cpu.enable_int();
    return ok;
}

bool inject_all(const int* bytes, int n) {
    bool ok = true;
    for (int i = 0; i < n; i++)
        ok &= inject(bytes[i]);
    return ok;
}

// Gives the reader the processor until it has read want keys in all, or a while has passed.
void let_reader_run(int want) {
    for (int i = 0; i < 20 && seen_count < want; i++)
        organizer.resume();
}

bool last_is(int count, int scancode, int ascii) {
    return seen_count == count && seen[count - 1].scancode() == scancode &&
           seen[count - 1].ascii() == ascii;
}

struct Driver : Thread {
    Driver() : Thread(driver_stack.top()) {}
    void action() override {
        check(seen_count == 0, "a reader that calls read_key before any key blocks");

        const int a[] = {0x1e, 0x9e};
        check(inject_all(a, 2), "the controller takes injected bytes");
        let_reader_run(1);
        check(last_is(1, 30, 'a'), "the blocked reader wakes for 'a' with scancode 30");

        const int y_then_z[] = {0x15, 0x95, 0x2c, 0xac};
        inject_all(y_then_z, 2);
        let_reader_run(2);
        inject_all(y_then_z + 2, 2);
        let_reader_run(3);
        check(seen_count == 3 && seen[1].ascii() == 'z' && seen[2].ascii() == 'y',
              "code 21 reads as 'z', code 44 as 'y'");

        const int state_keys[] = {0x2a, 0xaa, 0x36, 0xb6, 0x1d, 0x9d, 0xe0, 0x1d,
                                  0xe0, 0x9d, 0x38, 0xb8, 0xe0, 0x38, 0xe0, 0xb8,
                                  0x3a, 0xba, 0x3a, 0xba, 0x45, 0xc5, 0x45, 0xc5};
        check(inject_all(state_keys, sizeof state_keys / sizeof *state_keys),
              "lock keys complete their LED handshake with the keyboard");
        let_reader_run(4);
        check(seen_count == 3, "shift, Ctrl, Alt and the lock keys alone wake nobody");

        const int shift_ue[] = {0x2a, 0x1a, 0x9a, 0xaa};
        inject_all(shift_ue, 4);
        let_reader_run(4);
        check(last_is(4, 26, 0x9a) && seen[3].shift(), "shift + code 26 reads as 0x9A (Ue)");

        {
            Secure section;
            const int a_b[] = {0x1e, 0x9e, 0x30, 0xb0};
            inject_all(a_b, 4);
            check(keyboard.queued(), "keys while the guard is held leave the epilogue queued");
        }
        let_reader_run(6);
        check(seen_count == 6 && seen[4].ascii() == 'a' && last_is(6, 48, 'b'),
              "two keys typed while the guard is held are both read, in order");

        // The reader is kept off the processor while twenty keys come in.
        {
            Secure section;
            for (int code = 0x10; code < 0x1a; code++) {
                const int tap[] = {code, code | 0x80};
                inject_all(tap, 2);
            }
            for (int code = 0x1e; code < 0x28; code++) {
                const int tap[] = {code, code | 0x80};
                inject_all(tap, 2);
            }
        }
        let_reader_run(6 + 20);
        bool in_order = seen_count == 6 + Keyboard::key_capacity;
        for (int i = 0; in_order && i < Keyboard::key_capacity; i++)
            in_order = seen[6 + i].ascii() == "qwertzuiopasdfghjkl\x94"[i];
        check(in_order, "of twenty keys typed ahead the first sixteen are read, in order");

        bool put_both = mouse_byte_in_the_buffer();
        const int c_tap[] = {0x2e, 0xae};
        check(put_both && inject_all(c_tap, 2),
              "the mouse byte is dropped: the controller takes keys again");
        let_reader_run(23);
        check(last_is(23, 46, 'c'), "and the key after it is read, not the mouse byte");

        // Held past the repeat delay, caps lock sends its make code again before the release.
        const int caps_held[] = {0x3a, 0x3a, 0xba, 0x1e, 0x9e, 0x3a, 0xba};
        inject_all(caps_held, 7);
        let_reader_run(24);
        check(last_is(24, 30, 'A'), "caps lock held over a repeat toggles once: 'a' reads 'A'");

        finish();
    }
};
Driver driver;
} // namespace

void kernel_main() {
    interactive = fw_cfg_number("opt/keyboard-e2e", 0) == 1;
    Gate* fault_gate = gate_table.lookup(64);
    keyboard.install();
    bool attached = gate_table.lookup(33) == &keyboard && gate_table.lookup(44) == &keyboard;
    bool others_untouched = true;
    for (unsigned v = 0; v < 64; v++)
        others_untouched &= v == 33 || v == 44 || gate_table.lookup(v) == fault_gate;
    gate_table.attach(33, &counting_gate);
    cpu.enable_int();
    organizer.ready(reader);
    if (!interactive) {
        check(attached, "install attaches the keyboard to vectors 33 and 44");
        check(others_untouched, "every other vector below 64 keeps the fault gate");
        check(IO_Port(0x21).inb() == 0xf9 && IO_Port(0xa1).inb() == 0xef,
              "lines 1 and 12 open, and the cascade: master 0xF9, slave 0xEF");
        organizer.ready(driver);
    }
    guard.enter();
    watch.start();
    organizer.schedule();
    check(false, "schedule returned");
    finish();
}
