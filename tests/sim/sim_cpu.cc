#include "tests/sim/sim_cpu.h"

#include "machine/cpu.h"

namespace {
void end_if_failed() {
    if (sim_cpu().test_failed && sim_cpu().test_failed())
        throw Test_Ended();
}
} // namespace

Simulated_CPU& sim_cpu() {
    // Never destroyed: global destructors may still use it while the process exits.
    static auto& c = *new Simulated_CPU;
    return c;
}

void CPU::enable_int() {
    sim_cpu().interrupts_enabled = true;
    sim_cpu().trace += 'E';
    if (sim_cpu().on_enable) {
        sim_cpu().on_enable();
        end_if_failed();
    }
}

void CPU::disable_int() {
    if (sim_cpu().on_disable) {
        sim_cpu().on_disable();
        end_if_failed();
    }
    sim_cpu().interrupts_enabled = false;
    sim_cpu().trace += 'D';
}

void CPU::halt() {
    sim_cpu().halts++;
    sim_cpu().trace += 'H';
    if (sim_cpu().on_halt) {
        sim_cpu().on_halt();
        end_if_failed();
    }
}
