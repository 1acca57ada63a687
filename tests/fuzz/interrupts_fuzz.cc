// The simulated 8259A pair, initialised with the start-up code's words, and the kernel's
// gates of lines 0, 1, 8 and 12 (and the fault gate for the spurious ones): lines raised
// and lowered in any order, acknowledged by the processor at any moment it may take an
// interrupt, in prologues and also while epilogues run with interrupts enabled again.
// Line 2, the master's input from the slave, follows the slave's output: lines 8 and 12
// drive it, and a slave line that falls during the acknowledge leaves it requesting with
// nothing behind it, the spurious case.
#include <cstring>

#include "devices/guarded_keyboard.h"
#include "devices/rtc.h"
#include "devices/watch.h"
#include "interrupts/gate_table.h"
#include "interrupts/interrupt_dispatch.h"
#include "machine/interrupt_controller.h"
#include "machine/interrupt_numbers.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/sim/kbd_8042.h"
#include "tests/sim/pic_8259.h"
#include "tests/unit/stub_customer.h"
#include "threads/guarded_organizer.h"

namespace {

const int lines[] = {TIMER_LINE, KEYBOARD_LINE, CLOCK_LINE, MOUSE_LINE};
const char* delivered = "every request is delivered";
const char* in_service = "no line stays stuck in service";

int line_of(int vector) {
    return vector - PIC_MASTER_FIRST_VECTOR;
}

bool spurious_vector(int vector) {
    return vector == LINE_VECTOR(MASTER_SPURIOUS_LINE) ||
           vector == LINE_VECTOR(SLAVE_SPURIOUS_LINE);
}

struct Machine {
    Fuzz_Input& in;
    PIC_8259 pic;
    Kbd_8042 kbd;
    Attached pic_attached{pic};
    Attached kbd_attached{kbd};
    Guarded_Keyboard keyboard_gate;
    Stub_Customer thread;
    // The lines' levels, and the rising edges not yet delivered.
    bool high[PIC_LINES] = {};
    bool requested[PIC_LINES] = {};
    int pending_vector = -1; // acknowledged, its prologue not yet run
    int depth = 0;

    explicit Machine(Fuzz_Input& input) : in(input) {
#define START_WRITE(port, value) port_bus().write(port, value);
        PIC_START_WRITES(START_WRITE)
#undef START_WRITE
        watch.start();
        keyboard_gate.install();
        rtc.install();
        organizer.start(thread);
        sim_cpu().on_enable = [this] { interrupted(); };
    }
    ~Machine() {
        sim_cpu().on_enable = nullptr;
        organizer.Organizer::kill(thread);
        gate_table.attach(KEYBOARD_VECTOR, gate_table.lookup(0));
        gate_table.attach(MOUSE_VECTOR, gate_table.lookup(0));
    }

    void raise(int line) {
        if (!high[line])
            requested[line] = true;
        high[line] = true;
        if (line == KEYBOARD_LINE)
            kbd.arrive(in.byte());
        if (line == MOUSE_LINE)
            kbd.arrive(in.byte(), true);
        pic.raise(line);
    }

    // A line that falls before its acknowledge takes its request back.
    void lower(int line) {
        requested[line] = false;
        high[line] = false;
        pic.lower(line);
    }

    // The processor takes the interrupt the controllers ask for; with vanishing, the line
    // falls between the master's choice and the slave's.
    void acknowledge(int vanishing = -1) {
        int vector = pic.acknowledge(vanishing);
        int line = line_of(vector);
        PROPERTY(spurious_vector(vector) || (line >= 0 && line < PIC_LINES && requested[line]),
                 "only a line that requests is delivered");
        if (vanishing >= 0)
            requested[vanishing] = high[vanishing] = false;
        if (line >= 0 && line < PIC_LINES)
            requested[line] = false;
        pending_vector = vector;
    }

    // The interrupt's entry: interrupts off, the prologue, and the return that enables
    // them again. The line's in-service bit is clear once its prologue is done.
    void run_prologue() {
        int vector = pending_vector;
        pending_vector = -1;
        depth++;
        sim_cpu().interrupts_enabled = false;
        interrupt_dispatch(static_cast<unsigned>(vector));
        sim_cpu().interrupts_enabled = true;
        depth--;
        int line = line_of(vector);
        if (!spurious_vector(vector)) {
            int isr = line < 8 ? pic.master.isr : pic.slave.isr;
            PROPERTY(!(isr & (1 << (line & 7))), in_service);
        }
    }

    // Interrupts came on (in post, in the guard's leave, in an epilogue): the processor
    // may take one now, if the input says so.
    void interrupted() {
        if (depth > 4 || pending_vector >= 0 || !pic.requesting() || in.below(4) != 0)
            return;
        acknowledge();
        run_prologue();
    }

    void step() {
        int op = in.byte();
        int line = lines[(op >> 3) % 4];
        switch (op % 8) {
        case 0:
        case 1:
            raise(line);
            break;
        case 2:
            lower(line);
            break;
        case 3:
        case 4:
            if (pending_vector < 0 && pic.requesting())
                acknowledge(op % 8 == 4 ? line : -1);
            break;
        default:
            if (pending_vector >= 0)
                run_prologue();
        }
    }

    // Every line let go of after the input: the processor takes what is left.
    void settle() {
        if (pending_vector >= 0)
            run_prologue();
        for (int i = 0; i < 64 && pic.requesting(); i++) {
            acknowledge();
            run_prologue();
        }
        PROPERTY(!pic.requesting(), delivered);
        for (int line : lines)
            PROPERTY(!requested[line], delivered);
        PROPERTY(pic.master.isr == 0 && pic.slave.isr == 0, in_service);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fresh_machine();
    Fuzz_Input in(data, size);
    Machine machine(in);
    while (!in.done())
        machine.step();
    machine.settle();
    return 0;
}
