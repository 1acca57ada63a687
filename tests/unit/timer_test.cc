/*
 * Checks the interval timer and the watch by the port writes they cause. arming() gives the writes
 * of one one-shot, and the tests compare the bus log with one or more copies of it. The preemption
 * test also reads the order of switches from the context log, with stub customers as entrants. It
 * works on the global guard and organizer, so it has to leave them usable for later tests.
 */
#include <gtest/gtest.h>

#include <vector>

#include "devices/watch.h"
#include "interrupts/gate_table.h"
#include "interrupts/guard.h"
#include "machine/interrupt_controller.h"
#include "machine/interval_timer.h"
#include "tests/sim/port_bus.h"
#include "tests/sim/sim_context.h"
#include "tests/sim/sim_cpu.h"
#include "tests/unit/stub_customer.h"
#include "threads/guarded_organizer.h"

namespace {

using Writes = std::vector<Port_Access>;

// The count goes out low byte first: 11933 is 0x2e9d, written as 0x9d and then 0x2e.
Writes arming(unsigned count) {
    return {{true, 0x43, 0x30},
            {true, 0x40, static_cast<int>(count & 0xff)},
            {true, 0x40, static_cast<int>(count >> 8)}};
}

Writes repeat(const Writes& w, int times) {
    Writes out;
    for (int i = 0; i < times; i++)
        out.insert(out.end(), w.begin(), w.end());
    return out;
}

// An interval is loaded as `parts` one-shots of `count`; the 8254 ticks every 838 ns.
TEST(Interval_Timer_Test, SplitsIntervalsIntoOneShotsThe16BitCounterHolds) {
    // 100000 us are about 119331 ticks, more than 65535, hence two parts of 59666. Zero still
    // loads 1, because the 8254 takes a count of 0 as 65536.
    struct Case {
        int us;
        int parts;
        unsigned count;
    } cases[] = {
        {10000, 1, 11933},  {1, 1, 1},          {0, 1, 1},
        {54919, 1, 65535},  {54920, 2, 32768},  {100000, 2, 59666},
        {109836, 2, 65535}, {109839, 3, 43691}, {1000000, 19, 62806},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.us);
        port_bus().clear_log();
        Interval_Timer t(c.us);
        EXPECT_EQ(port_bus().writes(), arming(c.count));
        EXPECT_EQ(t.interval(), c.us);
        // Only the last part reports the end of the interval; with a single part this loop does
        // not run.
        for (int i = 1; i < c.parts; i++)
            EXPECT_FALSE(t.expire()) << "part " << i;
        EXPECT_TRUE(t.expire());
        // The next interval starts at once, again in the same parts.
        for (int i = 1; i < c.parts; i++)
            EXPECT_FALSE(t.expire()) << "part " << i;
        EXPECT_TRUE(t.expire());
        // The constructor arms once and each expire() again, the last part's included: two parts
        // over two intervals make five armings.
        EXPECT_EQ(port_bus().writes(), repeat(arming(c.count), 1 + 2 * c.parts));
        // Shorter intervals are too coarse for the 1 % bound: 1 us becomes one tick of 0.838 us.
        if (c.us >= 1000) {
            double slice = 838.0 * c.parts * c.count / 1000;
            EXPECT_NEAR(slice, c.us, c.us / 100.0);
        }
    }
}

TEST(Interval_Timer_Test, IntervalReprogramsAndIsRemembered) {
    Interval_Timer t(100000);
    port_bus().clear_log();
    t.interval(10000);
    EXPECT_EQ(port_bus().writes(),
              (Writes{{true, 0x43, 0x30}, {true, 0x40, 0x9d}, {true, 0x40, 0x2e}}));
    EXPECT_EQ(t.interval(), 10000);
    EXPECT_TRUE(t.expire()) << "one part now, whatever was left of the old interval";
}

// Each prologue re-arms before anything else and ends the interrupt; only the last part
// of an interval posts the epilogue, which preempts the active entrant.
TEST(Watch_Test, PrologueReArmsEveryTimeAndPreemptsAfterTheWholeInterval) {
    sim_cpu().reset();
    Watch w(100000);
    Stub_Customer a, b;
    a.name = 'A';
    b.name = 'B';
    Register_Names names;
    // Learning a name starts the stub, hence the log is cleared before the real start.
    names.learn(a);
    names.learn(b);
    context_log().clear();
    // Stays held across both prologues, so the posted epilogue has to wait for leave().
    guard.enter();
    organizer.start(a);
    // The qualified call bypasses Guarded_Organizer, whose version would open a critical section
    // although the guard is already held.
    organizer.Organizer::ready(b);
    // Line 0 is the master's, which ends it itself: re-arming is all that is written.
    Writes expected = arming(59666);

    port_bus().clear_log();
    w.prologue(32);
    EXPECT_EQ(port_bus().writes(), expected);
    EXPECT_FALSE(w.queued());
    port_bus().clear_log();
    w.prologue(32);
    EXPECT_EQ(port_bus().writes(), expected);
    EXPECT_TRUE(w.queued());
    EXPECT_EQ(names.trace(), ">A") << "nothing switches inside the prologue";

    guard.leave();
    EXPECT_EQ(names.trace(), ">A A>B");
    EXPECT_FALSE(w.queued());
    EXPECT_TRUE(guard.avail());

    // The organizer is global but a and b are locals, so a static customer takes over as the
    // active one before they vanish.
    guard.enter();
    organizer.Organizer::kill(a);
    static Stub_Customer parked;
    organizer.start(parked);
    guard.leave();
    context_log().clear();
}

// Line 0 must not open before the gate is in place.
TEST(Watch_Test, StartAttachesTheGateBeforeUnmaskingLineZero) {
    struct Mask_Probe : Simulated_Device {
        std::vector<bool> attached_at_write;
        bool read(int, int&) override { return false; }
        bool write(int port, int value) override {
            if (port == 0x21 && !(value & 1))
                attached_at_write.push_back(gate_table.lookup(32) == &watch);
            return false;
        }
    } probe;
    Attached on_bus(probe);
    port_bus().clear_log();
    watch.start();
    Writes timer;
    for (auto& a : port_bus().writes())
        if (a.port == 0x40 || a.port == 0x43)
            timer.push_back(a);
    EXPECT_EQ(timer, arming(59666));
    EXPECT_EQ(probe.attached_at_write, std::vector<bool>{true});
    // Closes the line again, since the controller is shared with other tests.
    interrupt_controller.mask(0);
}

} // namespace
