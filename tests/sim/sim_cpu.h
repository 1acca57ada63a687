#pragma once
// The host's processor: the interrupt flag is a variable, and halt runs a hook that a
// test sets to deliver the "next interrupt" (or to stop a loop that would wait for ever);
// enabling runs another, for an interrupt that was pending when the flag came on, and
// disabling one before the flag is cleared, for an interrupt that comes just before. A failed
// assertion inside a hook only returns from the hook, and a loop that waits for the
// interrupt the hook did not deliver would halt for ever: once the test has failed, the
// processor ends it by throwing Test_Ended out of the code that halted or enabled.
#include <functional>
#include <string>

struct Simulated_CPU {
    bool interrupts_enabled = false;
    int halts = 0;
    std::string trace; // 'E' enable, 'D' disable, 'H' halt, in order
    std::function<void()> on_halt;
    std::function<void()> on_enable;
    std::function<void()> on_disable;
    // Whether the running test has failed; set once for the whole program.
    std::function<bool()> test_failed;

    void reset() {
        interrupts_enabled = false;
        halts = 0;
        trace.clear();
        on_halt = nullptr;
        on_enable = nullptr;
        on_disable = nullptr;
    }
};

struct Test_Ended {};

Simulated_CPU& sim_cpu();
