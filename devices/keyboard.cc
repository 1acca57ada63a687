#include "devices/keyboard.h"

#include "interrupts/gate_table.h"
#include "interrupts/guard.h"
#include "machine/cpu.h"
#include "machine/interrupt_controller.h"

namespace {
constexpr unsigned keyboard_vector = 33;
constexpr int keyboard_line = 1;
constexpr unsigned char code_del = 83;
} // namespace

Keyboard::Keyboard() : available(0), last_key(), last_char(0) {}

void Keyboard::install() {
    gate_table.attach(keyboard_vector, this);
    interrupt_controller.unmask(keyboard_line);
}

void Keyboard::prologue(unsigned) {
    Key key = controller.poll();
    if (key.valid()) {
        last_key = key;
        if (key.scancode() == code_del && (key.ctrl_left() || key.ctrl_right()) &&
            (key.alt_left() || key.alt_right()))
            controller.reboot();
        if (key.ascii() != 0)
            last_char = key.ascii();
        guard.post(this);
    }
    interrupt_controller.end_of_interrupt();
}

void Keyboard::epilogue() {
    available.v();
}

// The three bytes are copied with interrupts off, so a key that arrives meanwhile cannot
// leave half of it old and half new. Readers run at thread level, with interrupts on.
Key Keyboard::read_key() {
    available.p();
    cpu.disable_int();
    Key key = last_key;
    cpu.enable_int();
    return key;
}

unsigned char Keyboard::read_char() {
    available.p();
    return last_char;
}
