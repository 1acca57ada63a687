#pragma once
// A keyboard gate on the simulated controller and a thread that reads from it. A read that
// finds no key blocks the thread, and the idle loop halts: the halt then types a key that
// the inputs never reach in quiet states (make code 0x59 and its release), which wakes the
// reader, and the read is known to have found the ring empty.
#include "devices/guarded_keyboard.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/sim/kbd_8042.h"
#include "tests/unit/stub_customer.h"
#include "threads/guarded_organizer.h"

class Key_Reader {
    Kbd_8042& kbd;
    Stub_Customer thread;
    bool empty = false;
    int typed = 0;

    void type_sentinel() {
        PROPERTY(++typed < 64, "no key waits unsignalled once the guard is free");
        empty = true;
        kbd.arrive(sentinel);
        kbd.arrive(sentinel | 0x80);
        // Mouse bytes in front of it may outnumber what one interrupt drops.
        for (int i = 0; i < 64 && kbd.keyboard_bytes_waiting() > 0; i++) {
            sim_cpu().interrupts_enabled = false;
            gate.prologue(33);
        }
    }

public:
    static constexpr int sentinel = 0x59;
    Guarded_Keyboard gate;

    explicit Key_Reader(Kbd_8042& k) : kbd(k) {
        organizer.start(thread);
        sim_cpu().on_halt = [this] {
            if (thread.waiting_in())
                type_sentinel();
        };
    }
    ~Key_Reader() {
        sim_cpu().on_halt = nullptr;
        organizer.Organizer::kill(thread);
    }
    Key_Reader(const Key_Reader&) = delete;
    Key_Reader& operator=(const Key_Reader&) = delete;

    // As a thread reads, the guard free before and after.
    Key read() {
        empty = false;
        typed = 0;
        return gate.read_key();
    }
    // As an epilogue or a section reads, with the guard held.
    Key read_holding_guard() NO_THREAD_SAFETY_ANALYSIS {
        empty = false;
        typed = 0;
        return gate.Keyboard::read_key();
    }
    // The last read found no key and got the one the halt typed.
    bool was_empty() const { return empty; }
};
