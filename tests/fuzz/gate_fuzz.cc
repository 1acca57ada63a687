// The keyboard gate's ring of keys: keys typed in prologues, also in one that comes while an
// epilogue has interrupts enabled, a thread that holds the guard for a while and lets it go,
// and reads from a thread and from inside the guard, in any order. A model queue says which
// keys the ring holds: the ring keeps at most its capacity, and drops the newest.
#include <deque>

#include "interrupts/guard.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/key_reader.h"
#include "tests/sim/kbd_8042.h"

namespace {

// Make codes of letters, a different key for each of twenty keys in a row.
const int codes[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
                     0x1e, 0x1f, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x2c};
const char* once_in_order = "every stored key is read exactly once and in order";
const char* signalled = "no key waits unsignalled once the guard is free";

struct Run {
    Fuzz_Input& in;
    Kbd_8042& kbd;
    Key_Reader& reader;
    std::deque<int> ring; // the keys the ring must hold, oldest first
    int next_code = 0;
    bool holding = false; // the thread holds the guard
    bool reading = false;
    int depth = 0;

    void type() {
        int code = codes[next_code];
        next_code = (next_code + 1) % 20;
        if (static_cast<int>(ring.size()) < Keyboard::key_capacity)
            ring.push_back(code);
        kbd.arrive(code);
        bool enabled = sim_cpu().interrupts_enabled;
        sim_cpu().interrupts_enabled = false;
        depth++;
        reader.gate.prologue(33);
        depth--;
        sim_cpu().interrupts_enabled = enabled;
    }

    // Interrupts came on again, in the guard's or the epilogue's code: a key may come now.
    void interrupts_enabled() {
        if (!reading && depth < 3 && in.below(4) == 0)
            type();
    }

    void read() {
        bool was_holding = holding;
        reading = true;
        Key got = holding ? reader.read_holding_guard() : reader.read();
        reading = false;
        if (ring.empty()) {
            PROPERTY(reader.was_empty() && got.scancode() == Key_Reader::sentinel, once_in_order);
            return;
        }
        PROPERTY(was_holding || !reader.was_empty(), signalled);
        PROPERTY(got.scancode() == ring.front(), once_in_order);
        ring.pop_front();
    }

    void step() {
        switch (in.below(5)) {
        case 0:
        case 1:
            type();
            break;
        case 2:
            if (!holding)
                guard.enter();
            holding = true;
            break;
        case 3:
            if (holding)
                guard.leave();
            holding = false;
            break;
        default:
            read();
        }
    }

    // The guard let go of, every key read; then the ring must be empty.
    void finish() {
        if (holding)
            guard.leave();
        holding = false;
        while (!ring.empty())
            read();
        read();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fresh_machine();
    Fuzz_Input in(data, size);
    Kbd_8042 kbd;
    Attached attached(kbd);
    {
        Key_Reader reader(kbd);
        Run run{in, kbd, reader, {}, 0, false, false, 0};
        sim_cpu().on_enable = [&run] { run.interrupts_enabled(); };
        while (!in.done())
            run.step();
        run.finish();
        sim_cpu().on_enable = nullptr;
    }
    return 0;
}
