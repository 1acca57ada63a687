#pragma once
// The host's processor: the interrupt flag is a variable, and halt runs a hook that a
// test sets to deliver the "next interrupt" (or to stop a loop that would wait for ever);
// enabling runs another, for an interrupt that was pending when the flag came on.
#include <functional>
#include <string>

struct Simulated_CPU {
    bool interrupts_enabled = false;
    int halts = 0;
    std::string trace; // 'E' enable, 'D' disable, 'H' halt, in order
    std::function<void()> on_halt;
    std::function<void()> on_enable;

    void reset() {
        interrupts_enabled = false;
        halts = 0;
        trace.clear();
        on_halt = nullptr;
        on_enable = nullptr;
    }
};

Simulated_CPU& sim_cpu();
