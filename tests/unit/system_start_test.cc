#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "boot/system_start.h"
#include "interrupts/guard.h"
#include "machine/interrupt_controller.h"
#include "tests/sim/port_bus.h"
#include "tests/sim/sim_context.h"
#include "tests/sim/sim_cpu.h"
#include "threads/stack.h"

namespace {
struct Idle_Thread : Thread {
    using Thread::Thread;
    void action() override {}
};
Stack<4096> stack;
Idle_Thread first(stack.top());
std::jmp_buf stopped;

// At each write of the master mask: were interrupts enabled, and was the guard free? And
// was the keyboard's data port read while interrupts were still off?
struct Start_Probe : Simulated_Device {
    std::vector<std::pair<bool, bool>> at_master_mask;
    int early_key_reads = 0;
    bool read(int port, int&) override {
        if (port == 0x60 && !sim_cpu().interrupts_enabled)
            early_key_reads++;
        return false;
    }
    bool write(int port, int) override {
        if (port == 0x21)
            at_master_mask.push_back({sim_cpu().interrupts_enabled, guard.avail()});
        return false;
    }
};

std::vector<int> mask_writes() {
    std::vector<int> out;
    for (auto& a : port_bus().log)
        if (a.write && (a.port == 0x21 || a.port == 0xa1))
            out.push_back(a.value);
    return out;
}

std::string screen_row(int y) {
    const char* cell = reinterpret_cast<const char*>(0xb8000) + 160 * y;
    std::string s;
    for (int x = 0; x < 80; x++)
        s += cell[2 * x];
    return s;
}

// The system start leaves the globals changed for good (guard held, first thread active),
// so it runs in a child process. The child names every check that failed on its error
// output, which the parent shows, and exits 0 only when all of them held.
void run_system_start() {
    interrupt_controller = Interrupt_Controller();
    port_bus().clear_log();
    context_log().clear();
    sim_cpu().reset();
    sim_cpu().on_halt = [] { std::longjmp(stopped, 1); };
    static Start_Probe probe;
    port_bus().attach(&probe);
    if (!setjmp(stopped))
        start_system(first);
    bool ok = true;
    auto check = [&ok](bool held, const char* what) {
        if (!held)
            std::fprintf(stderr, "FAIL: %s\n", what);
        ok &= held;
    };
    check(mask_writes() == std::vector<int>({0xfd, 0xff, 0xf9, 0xef, 0xf8, 0xef, 0xf8, 0xee}),
          "keyboard (line 1, then the mouse port's line 12 through the cascade), timer, "
          "clock: the masks of each unmask in turn");
    // The timer and the clock open their lines once interrupts are on and the guard is
    // held, so their first epilogues wait for the first thread.
    check(probe.at_master_mask == std::vector<std::pair<bool, bool>>(
                                      {{false, true}, {false, true}, {true, false}, {true, false}}),
          "the keyboard's lines open with interrupts off and the guard free, the timer's "
          "and the clock's with interrupts on and the guard held");
    // A key that waits in the controller (here the floating bus, which always offers a
    // byte) is left for the interrupt that comes once interrupts are enabled.
    check(probe.early_key_reads == 0, "no key is read before interrupts are enabled");
    check(context_log().starts.size() == 1,
          "schedule starts the one ready thread on its own stack");
    // The simulated start returns, which stands for a schedule that came back.
    check(screen_row(12).find("Holy crap the scheduler terminated!") == 2,
          "the fatal display follows a schedule that returns");
    check(sim_cpu().interrupts_enabled, "interrupts stay enabled");
    std::_Exit(ok ? 0 : 1);
}
} // namespace

TEST(System_Start_Test, MasksThenScheduleThenFatalDisplayIfItReturns) {
    EXPECT_EXIT(run_system_start(), testing::ExitedWithCode(0), "");
}
