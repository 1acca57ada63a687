#include <gtest/gtest.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "interrupts/gate_table.h"
#include "interrupts/guard.h"
#include "interrupts/interrupt_dispatch.h"
#include "interrupts/panic.h"
#include "machine/interrupt_controller.h"
#include "machine/interrupt_numbers.h"
#include "tests/images/support/fault_display.h"
#include "tests/sim/pic_8259.h"
#include "tests/sim/port_bus.h"
#include "tests/sim/sim_cpu.h"

namespace {

struct Recording_Gate : Gate {
    std::vector<unsigned> vectors;
    void prologue(unsigned vector) override { vectors.push_back(vector); }
};

TEST(Gate_Table_Test, EverySlotStartsOnTheFaultGate) {
    Gate_Table table;
    Gate* panic = table.lookup(64);
    EXPECT_NE(panic, nullptr);
    for (unsigned v = 0; v < 64; v++)
        EXPECT_EQ(table.lookup(v), panic) << "slot " << v;
    EXPECT_EQ(table.lookup(1000), panic);
    EXPECT_EQ(table.lookup(~0u), panic);
}

TEST(Gate_Table_Test, AttachReplacesOneSlotAndIgnoresLargerOnes) {
    Gate_Table table;
    Gate* panic = table.lookup(64);
    Recording_Gate first, second;
    table.attach(64, &first);
    table.attach(1000, &first);
    for (unsigned v = 0; v < 64; v++)
        EXPECT_EQ(table.lookup(v), panic) << "slot " << v;
    EXPECT_EQ(table.lookup(64), panic);
    table.attach(63, &first);
    table.attach(5, &first);
    table.attach(5, &second);
    for (unsigned v = 0; v < 64; v++)
        EXPECT_EQ(table.lookup(v), v == 5 ? &second : v == 63 ? &first : panic) << "slot " << v;
}

// The global table, as the entry path reaches it: each slot's gate gets its own vector,
// and from 64 up nothing is called at all.
TEST(Interrupt_Dispatch_Test, RoutesVectorsBelow64ToTheirSlots) {
    Gate* panic = gate_table.lookup(64);
    Recording_Gate gates[64];
    for (unsigned v = 0; v < 64; v++)
        gate_table.attach(v, &gates[v]);
    for (unsigned v = 0; v < 256; v++)
        interrupt_dispatch(v);
    interrupt_dispatch(1000);
    for (unsigned v = 0; v < 64; v++) {
        gate_table.attach(v, panic);
        EXPECT_EQ(gates[v].vectors, std::vector<unsigned>{v}) << "slot " << v;
    }
}

// Reads back text memory, mapped at 0xb8000 on the host as on the machine.
struct Fault_Display_Test : testing::Test {
    void SetUp() override {
        sim_cpu().reset();
        port_bus().clear_log();
        unsigned char* text = reinterpret_cast<unsigned char*>(0xb8000);
        for (unsigned i = 0; i < 4000; i += 2) {
            text[i] = '.';
            text[i + 1] = 0x07;
        }
    }
    void TearDown() override { sim_cpu().reset(); }

    // The first cell that differs from the fault display, or "" when all match.
    static std::string mismatch(const char* text, unsigned number) {
        const unsigned char* screen = reinterpret_cast<const unsigned char*>(0xb8000);
        for (int y = 0; y < 25; y++)
            for (int x = 0; x < 80; x++) {
                Fault_Cell want = expected_fault_cell(x, y, text, number);
                const unsigned char* cell = screen + 2 * (80 * y + x);
                if (cell[0] != want.character || cell[1] != want.attribute)
                    return testing::PrintToString(x) + "," + testing::PrintToString(y) + ": " +
                           testing::PrintToString(int(cell[0])) + "/" +
                           testing::PrintToString(int(cell[1]));
            }
        return "";
    }
    // The cursor position last sent to the CRT controller (registers 14 and 15).
    static int cursor() {
        int index = -1, high = -1, low = -1;
        for (const Port_Access& a : port_bus().writes()) {
            if (a.port == 0x3d4)
                index = a.value;
            else if (a.port == 0x3d5 && index == 14)
                high = a.value;
            else if (a.port == 0x3d5 && index == 15)
                low = a.value;
        }
        return high * 256 + low;
    }
    static bool untouched() {
        const unsigned char* text = reinterpret_cast<const unsigned char*>(0xb8000);
        for (unsigned i = 0; i < 4000; i += 2)
            if (text[i] != '.' || text[i + 1] != 0x07)
                return false;
        return true;
    }
    // Writes to the controllers' command ports, in order.
    static std::vector<Port_Access> commands() {
        std::vector<Port_Access> out;
        for (const Port_Access& a : port_bus().writes())
            if (a.port == 0x20 || a.port == 0xa0)
                out.push_back(a);
        return out;
    }
};

std::jmp_buf escape;

// True when the prologue did not return but was left through the halt hook.
bool stops(unsigned vector) {
    Panic panic;
    if (setjmp(escape) == 0) {
        panic.prologue(vector);
        return false;
    }
    return true;
}

const std::vector<Port_Access> slave_eoi = {{true, 0xa0, 0x20}};

TEST_F(Fault_Display_Test, UnexpectedInterruptsShowTheLineAndReturn) {
    // Only a slave line needs an end of interrupt; the master ends its own lines itself.
    struct Case {
        unsigned vector;
        const char* digits;
        std::vector<Port_Access> eoi;
    };
    const Case cases[] = {{32, "00", {}}, {45, "13", slave_eoi}, {63, "31", {}}};
    Panic panic;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vector);
        port_bus().clear_log();
        panic.prologue(c.vector);
        EXPECT_EQ(mismatch("Unexpected Interrupt: ", c.vector - 32), "");
        const unsigned char* row = reinterpret_cast<const unsigned char*>(0xb8000 + 160 * 12);
        EXPECT_EQ(row[2 * 24], c.digits[0]);
        EXPECT_EQ(row[2 * 25], c.digits[1]);
        EXPECT_EQ(cursor(), 80 * 12 + 26);
        EXPECT_EQ(commands(), c.eoi);
        EXPECT_EQ(sim_cpu().halts, 0);
        EXPECT_FALSE(panic.queued()) << "the fault gate never posts";
    }
    EXPECT_TRUE(guard.avail());
}

// For a processor exception the fault gate keeps the machine on the display: it holds the
// guard and halts with interrupts enabled, again after every interrupt. The halt hook
// lets two interrupts pass and then escapes the loop.
TEST_F(Fault_Display_Test, UnexpectedTrapsShowTheVectorAndStop) {
    struct Case {
        unsigned vector;
        const char* digits;
    };
    const Case cases[] = {{0, "00"}, {6, "06"}, {31, "31"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vector);
        sim_cpu().reset();
        port_bus().clear_log();
        bool enabled_at_halt = true, held_at_halt = true;
        sim_cpu().on_halt = [&] {
            enabled_at_halt &= sim_cpu().interrupts_enabled;
            held_at_halt &= !guard.avail();
            if (sim_cpu().halts == 3)
                std::longjmp(escape, 1);
        };
        EXPECT_TRUE(stops(c.vector)) << "the fault gate returned from a processor exception";
        sim_cpu().on_halt = nullptr;
        EXPECT_EQ(mismatch("Unexpected Trap: ", c.vector), "");
        const unsigned char* row = reinterpret_cast<const unsigned char*>(0xb8000 + 160 * 12);
        EXPECT_EQ(row[2 * 19], c.digits[0]);
        EXPECT_EQ(row[2 * 20], c.digits[1]);
        EXPECT_EQ(cursor(), 80 * 12 + 21);
        EXPECT_EQ(commands(), std::vector<Port_Access>{}) << "no controller has it in service";
        EXPECT_TRUE(enabled_at_halt && held_at_halt);
        EXPECT_EQ(sim_cpu().trace.substr(sim_cpu().trace.size() - 6), "EHEHEH");
        guard.leave();
    }
}

// The controllers as the start-up code leaves them.
#define START_WRITE(port, value) port_bus().write(port, value);
void start_controllers() {
    PIC_START_WRITES(START_WRITE);
}
#undef START_WRITE

// A request that goes away before the acknowledge is answered with line 7: by the master
// when it fell before the master chose, by the slave when it fell after the master chose
// input 2. Either passes the fault gate without effect, nothing is ended, and the
// controllers go on; a slave line in service stays in service.
TEST_F(Fault_Display_Test, SpuriousInterruptsOnMaskedLines7And15PassWithoutEffect) {
    PIC_8259 pic;
    Attached attached{pic};
    start_controllers();
    interrupt_controller.unmask(8);
    interrupt_controller.unmask(12);
    struct Case {
        const char* what;
        bool gone_after_master;
        int vector;
    } cases[] = {{"gone before the master chose", false, 39},
                 {"gone before the slave chose", true, 47}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        port_bus().clear_log();
        pic.raise(12);
        ASSERT_TRUE(pic.requesting());
        if (!c.gone_after_master)
            pic.lower(12);
        int vector = pic.acknowledge(c.gone_after_master ? 12 : -1);
        ASSERT_EQ(vector, c.vector);
        interrupt_dispatch(static_cast<unsigned>(vector));
        EXPECT_TRUE(untouched()) << "no fault display";
        EXPECT_EQ(commands(), std::vector<Port_Access>{});
        EXPECT_EQ(pic.master.isr | pic.slave.isr, 0);
        pic.raise(8);
        EXPECT_EQ(pic.acknowledge(), 40) << "the clock is heard after it";
        interrupt_controller.end_of_interrupt(8);
        pic.lower(8);
    }

    pic.raise(8);
    ASSERT_EQ(pic.acknowledge(), 40);
    interrupt_dispatch(47);
    EXPECT_EQ(pic.slave.isr, 0x01) << "the clock's line is not ended by a spurious 15";
    interrupt_controller.end_of_interrupt(8);
    EXPECT_EQ(pic.slave.isr, 0);

    interrupt_controller.unmask(7);
    interrupt_dispatch(39);
    EXPECT_EQ(mismatch("Unexpected Interrupt: ", 7), "") << "line 7 open and without a gate";
    interrupt_controller.mask(7);
    interrupt_controller.mask(12);
    interrupt_controller.mask(8);
}

} // namespace
