#include <gtest/gtest.h>

#include <vector>

#include "machine/interrupt_controller.h"
#include "machine/interrupt_numbers.h"
#include "tests/sim/pic_8259.h"
#include "tests/sim/port_bus.h"

namespace {

using Writes = std::vector<Port_Access>;

Writes masks(int master, int slave) {
    return {{true, 0x21, master}, {true, 0xa1, slave}};
}

struct Step {
    char op; // 'u' unmask, 'm' mask
    int irq;
    Writes writes;
};

struct Case {
    const char* what;
    std::vector<Step> steps;
};

// Each case starts from a fresh driver (copies 0xFF/0xFF; the hardware's 0xFB/0xFF after
// start-up is checked on the machine itself).
TEST(Interrupt_Controller_Test, MaskSequencesWriteBothRegisters) {
    const Case cases[] = {
        {"the system start: keyboard, timer, clock",
         {{'u', 1, masks(0xfd, 0xff)}, {'u', 0, masks(0xfc, 0xff)}, {'u', 8, masks(0xf8, 0xfe)}}},
        {"mask(8) after unmask(8) masks the cascade again",
         {{'u', 8, masks(0xfb, 0xfe)}, {'m', 8, masks(0xff, 0xff)}}},
        {"mask(9) with line 8 enabled keeps the cascade",
         {{'u', 8, masks(0xfb, 0xfe)}, {'u', 9, masks(0xfb, 0xfc)}, {'m', 9, masks(0xfb, 0xfe)}}},
        {"mask(9) of a line never enabled, with line 8 enabled",
         {{'u', 8, masks(0xfb, 0xfe)}, {'m', 9, masks(0xfb, 0xfe)}}},
        {"the last slave line masked closes the cascade",
         {{'u', 9, masks(0xfb, 0xfd)},
          {'u', 15, masks(0xfb, 0x7d)},
          {'m', 9, masks(0xfb, 0x7f)},
          {'m', 15, masks(0xff, 0xff)}}},
        {"masking a master line leaves the slave alone",
         {{'u', 1, masks(0xfd, 0xff)}, {'u', 7, masks(0x7d, 0xff)}, {'m', 1, masks(0x7f, 0xff)}}},
        {"unmask twice writes the same values twice",
         {{'u', 1, masks(0xfd, 0xff)}, {'u', 1, masks(0xfd, 0xff)}}},
        {"lines outside 0..15 are ignored without a port access",
         {{'u', 16, {}},
          {'m', 16, {}},
          {'u', -1, {}},
          {'m', 1000, {}},
          {'u', 2, masks(0xfb, 0xff)},
          {'m', 16, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        port_bus().clear_log();
        Interrupt_Controller pic;
        EXPECT_EQ(port_bus().writes(), Writes{}) << "the constructor writes nothing";
        for (const Step& s : c.steps) {
            SCOPED_TRACE(testing::Message() << s.op << "(" << s.irq << ")");
            port_bus().clear_log();
            if (s.op == 'u')
                pic.unmask(s.irq);
            else
                pic.mask(s.irq);
            EXPECT_EQ(port_bus().writes(), s.writes);
        }
    }
}

// The master ends its interrupts itself (automatic mode); the slave's lines need its EOI.
TEST(Interrupt_Controller_Test, EndOfInterruptGoesToTheSlaveForItsLinesOnly) {
    Interrupt_Controller pic;
    for (int irq = -1; irq <= 16; irq++) {
        SCOPED_TRACE(irq);
        port_bus().clear_log();
        pic.end_of_interrupt(irq);
        Writes want = irq >= 8 && irq <= 15 ? Writes{{true, 0xa0, 0x20}} : Writes{};
        EXPECT_EQ(port_bus().writes(), want);
    }
}

// The words the start-up code sends, byte for byte: a wrong one (the slave's cascade
// identity, say) shows on few machines, so it is held here.
#define START_WRITE(port, value) {true, port, value},
const Writes start_writes = {PIC_START_WRITES(START_WRITE)};
#undef START_WRITE

TEST(Interrupt_Controller_Start_Test, StartUpWords) {
    EXPECT_EQ(start_writes, (Writes{{true, 0x20, 0x11},
                                    {true, 0xa0, 0x11},
                                    {true, 0x21, 0x20},
                                    {true, 0xa1, 0x28},
                                    {true, 0x21, 0x04},
                                    {true, 0xa1, 0x02},
                                    {true, 0x21, 0x03},
                                    {true, 0xa1, 0x01},
                                    {true, 0xa1, 0xff},
                                    {true, 0x21, 0xfb}}));
}

// On the simulated pair: the slave's lines arrive through the cascade as 40..47, and the
// clock and the mouse port requesting together are both served and heard again, each
// ended as the driver ends it.
TEST(Interrupt_Controller_Start_Test, ClockAndMouseTogetherAreServedAgainAndAgain) {
    PIC_8259 pic;
    Attached attached{pic};
    for (const Port_Access& w : start_writes)
        port_bus().write(w.port, w.value);
    Interrupt_Controller driver;
    driver.unmask(8);
    driver.unmask(12);
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        pic.raise(8);
        pic.raise(12);
        for (int want : {40, 44}) {
            ASSERT_TRUE(pic.requesting()) << "vector " << want;
            ASSERT_EQ(pic.acknowledge(), want);
            pic.lower(want - 32);
            driver.end_of_interrupt(want - 32);
        }
        EXPECT_FALSE(pic.requesting());
        EXPECT_EQ(pic.master.isr | pic.slave.isr, 0);
    }
}

} // namespace
