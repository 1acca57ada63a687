// build: optimised
// Every vector through the real interrupt table, entry stubs and common entry path:
// software interrupts to 32..255 and to test gates, and real processor exceptions.
#include "boot/kernel_entry.h"
#include "interrupts/gate_table.h"
#include "tests/images/support/check.h"
#include "tests/images/support/screen.h"
#include "tests/images/support/soft_int.h"

namespace {
const Scratch_Registers probe = {0x11223344, 0x55667788, 0x99aabbcc};

bool same(const Scratch_Registers& a, const Scratch_Registers& b) {
    return a.eax == b.eax && a.ecx == b.ecx && a.edx == b.edx;
}

Gate* fault_gate() {
    return gate_table.lookup(64);
}

void note_vector(const char* what, unsigned vector) {
    debug_print("  vector ");
    debug_number(vector);
    debug_print(": ");
    debug_print(what);
    debug_print("\n");
}

struct Recording_Gate : Gate {
    unsigned vector = ~0u;
    int calls = 0;
    void prologue(unsigned v) override {
        vector = v;
        calls++;
    }
};

// A software interrupt pushes no error code, but the stubs of these vectors take one
// off the stack, so a gate there cannot return from `int n`.
bool has_error_code(unsigned v) {
    return v == 8 || (v >= 10 && v <= 14) || v == 17;
}

void unclaimed_vectors() {
    bool all_fault_gate = true;
    for (unsigned v = 0; v < 64; v++)
        all_fault_gate &= gate_table.lookup(v) == fault_gate();
    check(all_fault_gate, "before any driver, every slot 0..63 holds the fault gate");

    // Vectors 39 and 47, spurious while lines 7 and 15 are masked, have an image of their own.
    bool registers_kept = true, displayed = true;
    for (unsigned v = 32; v < 64; v++) {
        if (v == 39 || v == 47)
            continue;
        fill_screen('x', 0x07);
        if (!same(soft_int_with(v, probe), probe)) {
            note_vector("EAX, ECX or EDX changed", v);
            registers_kept = false;
        }
        if (!fault_display_matches("Unexpected Interrupt: ", v - 32)) {
            note_vector("wrong fault display", v);
            displayed = false;
        }
    }
    check(displayed, "int 32..63 but 39 and 47: fault display with \"Unexpected Interrupt: \" "
                     "and 00..31");
    check(registers_kept, "int 32..63 return with EAX, ECX and EDX unchanged");

    registers_kept = true;
    bool untouched = true;
    static unsigned char before[screen_bytes];
    for (unsigned v = 64; v < 256; v++) {
        fill_screen(static_cast<unsigned char>(v), 0x17);
        save_screen(before);
        if (!same(soft_int_with(v, probe), probe)) {
            note_vector("EAX, ECX or EDX changed", v);
            registers_kept = false;
        }
        if (!screen_equals(before)) {
            note_vector("the screen changed", v);
            untouched = false;
        }
    }
    check(untouched, "int 64..255 reach no gate: the screen stays as it was");

    bool zero_extended = true;
    for (unsigned v = 64; v < 256; v++)
        if (soft_int_dispatch_argument(v) != v) {
            note_vector("interrupt_dispatch got another number", v);
            zero_extended = false;
        }
    check(soft_int_dispatch_argument(200) == 200, "vector 200 reaches interrupt_dispatch as 200");
    check(zero_extended, "every vector 64..255 reaches interrupt_dispatch as itself");
    check(registers_kept, "int 64..255 return with EAX, ECX and EDX unchanged");
}

void attached_gates() {
    Recording_Gate gate;
    bool argument_ok = true, registers_kept = true;
    for (unsigned v = 0; v < 64; v++) {
        if (has_error_code(v))
            continue;
        gate_table.attach(v, &gate);
        gate.calls = 0;
        Scratch_Registers after = soft_int_with(v, probe);
        gate_table.attach(v, fault_gate());
        if (gate.calls != 1 || gate.vector != v) {
            note_vector("the gate did not get its own vector once", v);
            argument_ok = false;
        }
        if (!same(after, probe)) {
            note_vector("EAX, ECX or EDX changed", v);
            registers_kept = false;
        }
    }
    check(argument_ok, "a gate attached to a slot receives that slot's vector");
    check(registers_kept, "returning from an attached gate keeps EAX, ECX and EDX");
}

// The compiler assumes the direction flag clear at every call; an interrupt may come in
// while interrupted code has it set, so the entry path must clear it.
struct Direction_Gate : Gate {
    unsigned eflags = 0;
    void prologue(unsigned) override { asm volatile("pushf\n\tpop %0" : "=r"(eflags)); }
};

void direction_flag() {
    Direction_Gate gate;
    gate_table.attach(50, &gate);
    asm volatile("std\n\t"
                 "int $50\n\t"
                 "cld" ::
                     : "memory", "cc");
    gate_table.attach(50, fault_gate());
    check(!(gate.eflags & 0x400), "a gate runs with the direction flag clear though it was set");
}

// Loading a selector beyond the descriptor table raises a general protection fault with
// the selector as error code; the gate mends the selector, and the load runs again.
volatile unsigned short data_selector;

struct Selector_Mender : Gate {
    unsigned vector = ~0u;
    int calls = 0;
    void prologue(unsigned v) override {
        vector = v;
        calls++;
        data_selector = 0x10;
    }
};

volatile unsigned divisor;

struct Divisor_Mender : Gate {
    unsigned vector = ~0u;
    int calls = 0;
    void prologue(unsigned v) override {
        vector = v;
        calls++;
        divisor = 7;
    }
};

void processor_exceptions() {
    Selector_Mender mender;
    gate_table.attach(13, &mender);
    data_selector = 0x28;
    Scratch_Registers regs = probe;
    asm volatile("movw %3, %%ds"
                 : "+a"(regs.eax), "+c"(regs.ecx), "+d"(regs.edx)
                 : "m"(data_selector)
                 : "memory");
    gate_table.attach(13, fault_gate());
    check(mender.calls == 1 && mender.vector == 13,
          "a general protection fault reaches its gate as vector 13, once");
    check(same(regs, probe),
          "after a fault with an error code, EAX, ECX and EDX are back and the return works");

    Divisor_Mender divide;
    gate_table.attach(0, &divide);
    divisor = 0;
    unsigned quotient = 700, remainder = 0, other = probe.ecx;
    // The fault runs the gate, which writes the divisor and its own count: memory.
    asm volatile("divl %3"
                 : "+a"(quotient), "+d"(remainder), "+c"(other)
                 : "m"(divisor)
                 : "memory");
    gate_table.attach(0, fault_gate());
    check(divide.calls == 1 && divide.vector == 0,
          "a division by zero reaches its gate as vector 0");
    check(quotient == 100 && remainder == 0 && other == probe.ecx,
          "the division runs again after the gate and ECX is kept");
}
} // namespace

void kernel_main() {
    unclaimed_vectors();
    attached_gates();
    direction_flag();
    processor_exceptions();
    finish();
}
