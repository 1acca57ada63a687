#include "devices/keyboard.h"

#include "interrupts/gate_table.h"
#include "interrupts/guard.h"
#include "machine/cpu.h"
#include "machine/interrupt_controller.h"
#include "machine/interrupt_numbers.h"

namespace {
constexpr unsigned char code_del = 83;
}

// Keys the controller's start-up handshakes took out raise no interrupt: they are kept
// now, while static construction runs with interrupts off and no thread exists yet.
Keyboard::Keyboard() : available(0), keys(), oldest(0), unread(0), unsignalled(0), last_char(0) {
    while (controller.holding())
        store(controller.poll());
    for (; unsignalled > 0; unsignalled--)
        available.v();
}

void Keyboard::install() {
    gate_table.attach(KEYBOARD_VECTOR, this);
    gate_table.attach(MOUSE_VECTOR, this);
    interrupt_controller.unmask(KEYBOARD_LINE);
    interrupt_controller.unmask(MOUSE_LINE);
}

// Bytes that a handshake took out meanwhile are decoded in the same interrupt, since the
// controller raises none for them. The post comes last: it may run the epilogue at once and
// switch threads, so the interrupt (on line 12 one of the slave's) is ended before it.
void Keyboard::prologue(unsigned vector) {
    bool stored = false;
    do
        stored |= store(controller.poll());
    while (controller.holding());
    interrupt_controller.end_of_interrupt(static_cast<int>(vector) - PIC_MASTER_FIRST_VECTOR);
    if (stored)
        guard.post(this);
}

// The count is taken with interrupts off, so a prologue cannot add a key between reading
// and clearing it.
void Keyboard::epilogue() {
    cpu.disable_int();
    int signals = unsignalled;
    unsignalled = 0;
    cpu.enable_int();
    for (; signals > 0; signals--)
        available.v();
}

// Every signal stands for a key in the ring. Interrupts are off while it is taken out, as
// a prologue may store the next key meanwhile; readers run with them on.
Key Keyboard::read_key() {
    available.p();
    cpu.disable_int();
    Key key = keys[oldest];
    oldest = static_cast<unsigned char>((oldest + 1) % key_capacity);
    unread--;
    cpu.enable_int();
    return key;
}

unsigned char Keyboard::read_char() {
    Key key = read_key();
    if (key.ascii() != 0)
        last_char = key.ascii();
    return last_char;
}

// Ctrl+Alt+Del reboots even when the ring is full.
bool Keyboard::store(Key key) {
    if (!key.valid())
        return false;
    if (key.scancode() == code_del && (key.ctrl_left() || key.ctrl_right()) &&
        (key.alt_left() || key.alt_right()))
        controller.reboot();
    if (unread == key_capacity)
        return false;
    keys[(oldest + unread) % key_capacity] = key;
    unread++;
    unsignalled++;
    return true;
}
