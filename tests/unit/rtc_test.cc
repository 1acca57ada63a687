/*
 * Drives the global rtc object against a simulated clock chip on a simulated port bus. The chip
 * notes the interrupt flag and the gate table at single port accesses, so the tests can check the
 * order of steps as well as the final register values. The rtc, guard, bellringer and gate table
 * are shared by all tests, so each test sets up what it relies on, and the fixture puts the old
 * gate back at vector 40.
 */
#include <gtest/gtest.h>

#include <vector>

#include "devices/rtc.h"
#include "interrupts/gate_table.h"
#include "interrupts/guard.h"
#include "sync/bellringer.h"
#include "tests/sim/port_bus.h"
#include "tests/sim/rtc_chip.h"
#include "tests/sim/sim_cpu.h"

namespace {

// Notes the interrupt flag at every data read, and what vector 40 led to when the
// slave controller's mask was written.
struct Watched_Chip : RTC_Chip {
    // One entry for each read of the data port 0x71, in order, until a test clears it.
    std::vector<bool> reads_with_interrupts;
    std::vector<Gate*> vector_40_at_slave_mask;
    bool read(int port, int& value) override {
        if (port == 0x71)
            reads_with_interrupts.push_back(sim_cpu().interrupts_enabled);
        return RTC_Chip::read(port, value);
    }
    bool write(int port, int value) override {
        // The lookup happens at the moment of the write, so it shows whether the gate was in place
        // before the mask changed.
        if (port == 0xa1)
            vector_40_at_slave_mask.push_back(gate_table.lookup(40));
        return RTC_Chip::write(port, value);
    }
};

struct Counting_Bell : Bell {
    int rings = 0;
    void ring() override { rings++; }
};

struct RTC_Test : ::testing::Test {
    Watched_Chip chip;
    // Declared after chip, which it refers to: members are built in this order and destroyed in
    // reverse, so chip outlives it.
    Attached attached{chip};
    // Read while the fixture is built, before the test body can call install.
    Gate* vector_40 = gate_table.lookup(40);
    void SetUp() override {
        sim_cpu().reset();
        port_bus().clear_log();
    }
    void TearDown() override { gate_table.attach(40, vector_40); }
};

TEST_F(RTC_Test, InstallSets512HzAndKeepsTheOtherBitsOfB) {
    // 0x42 already has bit 0x40 set and 0xbf lacks only that bit, so they must end as 0x42 and
    // 0xff.
    const int firmware_b[] = {0x02, 0x06, 0x00, 0x42, 0x12, 0xbf};
    for (int b : firmware_b) {
        SCOPED_TRACE(b);
        // The low four bits of register A choose the periodic rate: 6 gives 1024 Hz and 7 gives
        // 512 Hz. The upper bits, here 0x20, must survive.
        chip.regs[10] = 0x26;
        chip.regs[11] = b;
        rtc.prologue(40);     // some ticks counted before
        // Set after the prologue, which reads register C and so clears it. The logs are emptied
        // here too, so that they hold only what install does.
        chip.regs[12] = 0xc0; // a periodic flag left pending
        chip.vector_40_at_slave_mask.clear();
        port_bus().clear_log();
        rtc.install();
        EXPECT_EQ(chip.regs[10], 0x27);
        EXPECT_EQ(chip.regs[11], b | 0x40);
        EXPECT_EQ(chip.regs[12], 0) << "register C read, so the next interrupt comes";
        EXPECT_EQ(rtc.ticks(), 0u);
        EXPECT_FALSE(chip.nmi_disabled);
        // Bit 7 of the index port masks the NMI, so every index written is checked, not just the
        // state at the end.
        for (int index : port_bus().writes_to(0x70))
            EXPECT_EQ(index & 0x80, 0) << "NMI stays enabled";
        EXPECT_EQ(gate_table.lookup(40), &rtc);
        ASSERT_FALSE(chip.vector_40_at_slave_mask.empty());
        EXPECT_EQ(chip.vector_40_at_slave_mask.front(), &rtc) << "attached before unmasked";
        auto master = port_bus().writes_to(0x21), slave = port_bus().writes_to(0xa1);
        ASSERT_FALSE(master.empty());
        ASSERT_FALSE(slave.empty());
        EXPECT_EQ(master.back() & 0x04, 0) << "cascade open";
        EXPECT_EQ(slave.back() & 0x01, 0) << "line 8 open";
    }
}

TEST_F(RTC_Test, PrologueCountsAcknowledgesAndChecksTheBellsOnce) {
    rtc.install();
    Counting_Bell bell;
    // Two epilogues are needed for this bell: the first takes it from 2 to 1, the second rings it.
    bellringer.add(&bell, 2);
    chip.regs[12] = 0xc0;
    port_bus().clear_log();
    rtc.prologue(40);
    EXPECT_EQ(rtc.ticks(), 1u);
    EXPECT_EQ(chip.regs[12], 0);
    EXPECT_EQ(port_bus().writes_to(0x20), std::vector<int>{}) << "the master ends it itself";
    EXPECT_EQ(port_bus().writes_to(0xa0), std::vector<int>{0x20}) << "the slave needs its EOI";
    EXPECT_EQ(bell.wait(), 1) << "epilogue ran at once in the free guard";
    EXPECT_TRUE(sim_cpu().interrupts_enabled);
    EXPECT_TRUE(guard.avail());

    // Ticks that come while the guard is held share one epilogue.
    guard.enter();
    // Both prologues count at once, so ticks goes from 1 to 3, but the epilogue waits for
    // guard.leave() and takes the bell from 1 to 0.
    rtc.prologue(40);
    rtc.prologue(40);
    EXPECT_EQ(rtc.ticks(), 3u);
    EXPECT_EQ(bell.rings, 0);
    guard.leave();
    EXPECT_EQ(bell.rings, 1);
    // The bell is a local object, so it must have left the global bellringer before the test
    // returns.
    EXPECT_EQ(bellringer.first(), nullptr);
}

TEST_F(RTC_Test, ReadTimeWaitsForTheUpdateAndReturnsRawValues) {
    struct Case {
        const char* what;
        int update_reads;
        unsigned char year, month, day, hour, minute, second;
    } cases[] = {
        {"BCD, no update", 0, 0x24, 0x05, 0x17, 0x12, 0x34, 0x56},
        {"BCD, update for one read", 1, 0x99, 0x12, 0x31, 0x23, 0x59, 0x59},
        {"binary, update for five reads", 5, 24, 5, 17, 12, 34, 56},
        {"12-hour, pm flag kept", 2, 0x01, 0x01, 0x01, 0x81, 0x00, 0x00},
    };
    // Each case runs with interrupts on and off beforehand, because read_time must return with
    // them on either way.
    for (auto& c : cases)
        for (bool enabled_before : {true, false}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(enabled_before ? "called with interrupts enabled"
                                        : "called with them disabled");
            chip.regs[9] = c.year;
            chip.regs[8] = c.month;
            chip.regs[7] = c.day;
            chip.regs[4] = c.hour;
            chip.regs[2] = c.minute;
            chip.regs[0] = c.second;
            chip.update_reads = c.update_reads;
            chip.torn_reads = 0;
            chip.reads_with_interrupts.clear();
            sim_cpu().interrupts_enabled = enabled_before;
            // A register holds 0 to 255, so a -1 left behind would show that an output was never
            // written.
            int year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;
            rtc.read_time(year, month, day, hour, minute, second);
            // Raw means no BCD conversion: a register of 0x24 must come back as 36, not 24.
            EXPECT_EQ(year, c.year);
            EXPECT_EQ(month, c.month);
            EXPECT_EQ(day, c.day);
            EXPECT_EQ(hour, c.hour);
            EXPECT_EQ(minute, c.minute);
            EXPECT_EQ(second, c.second);
            EXPECT_EQ(chip.update_reads, 0) << "polled until the update was over";
            EXPECT_EQ(chip.torn_reads, 0);
            for (bool enabled : chip.reads_with_interrupts)
                EXPECT_FALSE(enabled) << "every register read with interrupts disabled";
            EXPECT_TRUE(sim_cpu().interrupts_enabled) << "enabled on return";
        }
}

// With every register reading 0xff the update flag looks set for good, so only a limit on the
// polling can end the wait.
TEST_F(RTC_Test, ReadTimeFromADeadChipEndsWithWhatTheRegistersRead) {
    chip.dead = true;
    int year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;
    rtc.read_time(year, month, day, hour, minute, second);
    EXPECT_FALSE(chip.gave_up) << "the wait for the update flag has a bound";
    EXPECT_LE(chip.reads_of_a, 0x10000);
    // The lower bound matters as much as the upper: a limit that is too short would give up during
    // a real update and read half-changed values.
    EXPECT_GE(chip.reads_of_a, 1000) << "a real update lasts some 2000 reads";
    for (int value : {year, month, day, hour, minute, second})
        EXPECT_EQ(value, 0xff);
    for (bool enabled : chip.reads_with_interrupts)
        EXPECT_FALSE(enabled);
    EXPECT_TRUE(sim_cpu().interrupts_enabled);
}

} // namespace
