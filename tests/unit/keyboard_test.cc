#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "devices/guarded_keyboard.h"
#include "interrupts/gate_table.h"
#include "interrupts/guard.h"
#include "machine/bios.h"
#include "machine/interrupt_controller.h"
#include "tests/sim/kbd_8042.h"
#include "tests/sim/sim_cpu.h"
#include "tests/unit/stub_customer.h"
#include "threads/guarded_organizer.h"

namespace {

constexpr int E0 = 0xe0, BRK = 0x80;
constexpr int LCTRL = 0x1d, ALT = 0x38, NUM = 0x45, DEL = 0x53;

// Notes, for each end of interrupt sent to the slave, whether interrupts were enabled and
// how many epilogues had run by then; counts those sent to the master; and notes what
// vector 33 led to at each write of its mask.
struct Eoi_Probe : Simulated_Device {
    const int* epilogues = nullptr;
    std::vector<std::pair<bool, int>> eois;
    int master_eois = 0;
    std::vector<Gate*> vector_33_at_master_mask;
    std::vector<Gate*> vector_44_at_slave_mask;
    bool read(int, int&) override { return false; }
    bool write(int port, int value) override {
        if (port == 0xa0 && value == 0x20)
            eois.push_back({sim_cpu().interrupts_enabled, *epilogues});
        if (port == 0x20 && value == 0x20)
            master_eois++;
        if (port == 0x21)
            vector_33_at_master_mask.push_back(gate_table.lookup(33));
        if (port == 0xa1 && !(value & 0x10))
            vector_44_at_slave_mask.push_back(gate_table.lookup(44));
        return false;
    }
};

struct Counting_Keyboard : Guarded_Keyboard {
    int epilogues = 0;
    bool in_epilogue = false;
    void epilogue() override {
        epilogues++;
        in_epilogue = true;
        Keyboard::epilogue();
        in_epilogue = false;
    }
};

class Keyboard_Gate_Test : public ::testing::Test {
protected:
    Kbd_8042 kbd;
    Attached attached{kbd};
    Counting_Keyboard gate;
    Eoi_Probe probe;
    Attached probed{probe};

    void SetUp() override {
        probe.epilogues = &gate.epilogues;
        sim_cpu().reset();
        bios_warm_boot_flag = 0;
        kbd.controller_commands.clear();
        ASSERT_TRUE(guard.avail());
    }
    void TearDown() override { EXPECT_TRUE(guard.avail()); }

    // One interrupt per byte, as the dispatch delivers them: interrupts disabled on entry.
    void interrupt(const std::vector<int>& bytes) {
        for (int b : bytes) {
            kbd.arrive(b);
            sim_cpu().interrupts_enabled = false;
            gate.prologue(33);
        }
    }
    std::string read_chars(int n) {
        std::string out;
        for (int i = 0; i < n; i++)
            out += static_cast<char>(gate.read_key().ascii());
        return out;
    }
    bool rebooted() const {
        return bios_warm_boot_flag == 0x1234 && kbd.controller_commands == std::vector<int>{0xfe};
    }
};

TEST_F(Keyboard_Gate_Test, CtrlAltDelReboots) {
    struct Case {
        const char* what;
        std::vector<int> hold, release;
        bool num_lock;
        std::vector<int> del;
        bool reboots;
    } cases[] = {
        {"left Ctrl, left Alt", {LCTRL, ALT}, {LCTRL | BRK, ALT | BRK}, false, {E0, DEL}, true},
        {"right Ctrl, left Alt",
         {E0, LCTRL, ALT},
         {E0, LCTRL | BRK, ALT | BRK},
         false,
         {E0, DEL},
         true},
        {"left Ctrl, AltGr",
         {LCTRL, E0, ALT},
         {LCTRL | BRK, E0, ALT | BRK},
         false,
         {E0, DEL},
         true},
        {"right Ctrl, AltGr",
         {E0, LCTRL, E0, ALT},
         {E0, LCTRL | BRK, E0, ALT | BRK},
         false,
         {E0, DEL},
         true},
        {"cursor Del with num lock", {LCTRL, ALT}, {LCTRL | BRK, ALT | BRK}, true, {E0, DEL}, true},
        {"keypad Del, num lock off", {LCTRL, ALT}, {LCTRL | BRK, ALT | BRK}, false, {DEL}, true},
        {"keypad Del, num lock on", {LCTRL, ALT}, {LCTRL | BRK, ALT | BRK}, true, {DEL}, false},
        {"Ctrl+Del", {LCTRL}, {LCTRL | BRK}, false, {E0, DEL}, false},
        {"Alt+Del", {ALT}, {ALT | BRK}, false, {E0, DEL}, false},
        {"Ctrl+Alt+Backspace", {LCTRL, ALT}, {LCTRL | BRK, ALT | BRK}, false, {0x0e}, false},
        {"Ctrl+Alt+keypad 3", {LCTRL, ALT}, {LCTRL | BRK, ALT | BRK}, false, {0x51}, false},
    };
    for (auto& c : cases) {
        bios_warm_boot_flag = 0;
        kbd.controller_commands.clear();
        if (c.num_lock)
            interrupt({E0, LCTRL, NUM, NUM | BRK, E0, LCTRL | BRK});
        interrupt(c.hold);
        interrupt(c.del);
        EXPECT_EQ(rebooted(), c.reboots) << c.what;
        EXPECT_EQ(gate.read_key().scancode(), c.num_lock && c.del.size() == 1 ? 51 : c.del.back())
            << c.what << ": the key is still delivered";
        std::vector<int> up = c.del;
        up.back() |= BRK;
        interrupt(up);
        interrupt(c.release);
        if (c.num_lock)
            interrupt({E0, LCTRL, NUM, NUM | BRK, E0, LCTRL | BRK});
    }
}

// The master ends line 1 itself. Line 12 is the slave's: it is ended before the post, which
// may run epilogues and switch threads, so the line is not left in service meanwhile.
TEST_F(Keyboard_Gate_Test, OnlyLine12IsEndedAndBeforeThePost) {
    interrupt({0x1e});
    interrupt({0x9e, 0x2a, E0});
    sim_cpu().interrupts_enabled = false;
    gate.prologue(33); // nothing waiting
    EXPECT_TRUE(probe.eois.empty());
    EXPECT_EQ(gate.epilogues, 1);

    kbd.arrive(0x08, true);
    kbd.arrive(0x30);
    sim_cpu().interrupts_enabled = false;
    gate.prologue(44);
    EXPECT_EQ(probe.eois, (std::vector<std::pair<bool, int>>{{false, 1}}));
    EXPECT_EQ(gate.epilogues, 2) << "the key behind the mouse byte is posted";
    EXPECT_EQ(probe.master_eois, 0);
    EXPECT_EQ(read_chars(2), "aB");
}

TEST_F(Keyboard_Gate_Test, StateKeysAloneWakeNobody) {
    interrupt({0x2a, 0xaa, 0x36, 0xb6, LCTRL, LCTRL | BRK, E0, LCTRL, E0, LCTRL | BRK});
    interrupt({ALT, ALT | BRK, E0, ALT, E0, ALT | BRK, 0x3a, 0xba, NUM, NUM | BRK, 0x46, 0xc6});
    EXPECT_EQ(gate.epilogues, 0);
}

TEST_F(Keyboard_Gate_Test, EveryKeyIsReadOnceInOrderAndReadCharKeepsTheLastCharacter) {
    interrupt({0x1e, 0x9e, E0, 0x48, E0, 0xc8});
    EXPECT_EQ(gate.epilogues, 2);
    EXPECT_EQ(gate.read_char(), 'a');
    EXPECT_EQ(gate.read_char(), 'a') << "the arrow has no character";
    interrupt({0x1e, E0, 0x4b});
    Key first = gate.read_key();
    Key second = gate.read_key();
    EXPECT_EQ(first.ascii(), 'a');
    EXPECT_EQ(second.scancode(), 75);
    EXPECT_EQ(second.ascii(), 0);
}

// Keys pile up while the reader is busy, or while someone holds the guard and their
// epilogues wait; each is read once, in order.
TEST_F(Keyboard_Gate_Test, KeysTypedAheadAreEachReadOnce) {
    interrupt({0x10, 0x90, 0x11, 0x91, 0x12, 0x92});
    EXPECT_EQ(read_chars(3), "qwe");
    guard.enter();
    interrupt({0x1e, 0x9e, 0x30, 0xb0});
    EXPECT_EQ(gate.epilogues, 3);
    guard.leave();
    EXPECT_EQ(gate.epilogues, 4) << "one epilogue for both";
    EXPECT_EQ(read_chars(2), "ab");
}

// Past the ring's capacity the newest keys are dropped; once the ring is read empty, the
// next read gets the next key typed, never an old one again.
TEST_F(Keyboard_Gate_Test, AFullRingDropsTheNewestKeys) {
    const int row[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
                       0x1e, 0x1f, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x2c};
    static_assert(Keyboard::key_capacity >= 16, "at least 16 keys are kept");
    ASSERT_LE(Keyboard::key_capacity, 18);
    for (int code : row)
        interrupt({code, code | BRK});
    std::string want;
    for (int i = 0; i < Keyboard::key_capacity; i++)
        want += "qwertzuiopasdfghjkly"[i];
    EXPECT_EQ(read_chars(Keyboard::key_capacity), want);
    interrupt({0x2d});
    EXPECT_EQ(read_chars(1), "x");
    interrupt({LCTRL, ALT});
    for (int i = 0; i < Keyboard::key_capacity; i++)
        interrupt({0x2e});
    interrupt({E0, DEL});
    EXPECT_TRUE(rebooted()) << "Ctrl+Alt+Del with the ring full";
    interrupt({LCTRL | BRK, ALT | BRK});
    read_chars(Keyboard::key_capacity);
}

TEST_F(Keyboard_Gate_Test, TwoKeysHeldDuringAHandshakeArriveInTheSameInterrupt) {
    kbd.arrive({0x3a, 0x1e, 0x30});
    sim_cpu().interrupts_enabled = false;
    gate.prologue(33);
    EXPECT_FALSE(kbd.has_output());
    EXPECT_EQ(gate.epilogues, 1);
    EXPECT_EQ(read_chars(2), "AB");
    interrupt({0x3a, 0xba});
}

// The handshakes of construction take keys out of the controller that no interrupt
// will announce: they are ready for the first reader.
TEST(Keyboard_Start_Test, KeysTakenOutAtConstructionCanBeRead) {
    Kbd_8042 kbd;
    Attached attached(kbd);
    kbd.arrive({0x1e, 0x9e, 0x30});
    sim_cpu().reset();
    Guarded_Keyboard fresh;
    EXPECT_FALSE(kbd.has_output());
    EXPECT_EQ(fresh.read_key().ascii(), 'a');
    EXPECT_EQ(fresh.read_key().ascii(), 'b');
    EXPECT_TRUE(guard.avail());
}

TEST_F(Keyboard_Gate_Test, KeyIsCopiedWithInterruptsOff) {
    interrupt({0x1e});
    sim_cpu().trace.clear();
    sim_cpu().interrupts_enabled = true;
    EXPECT_EQ(gate.Keyboard::read_key().ascii(), 'a');
    EXPECT_EQ(sim_cpu().trace, "DE");
    EXPECT_TRUE(sim_cpu().interrupts_enabled);
}

// A prologue between reading and clearing the count of unsignalled keys would leave its key
// signalled never, and every later read a key late.
TEST_F(Keyboard_Gate_Test, EpilogueTakesTheCountWithInterruptsOff) {
    guard.enter();
    interrupt({0x1e, 0x9e, 0x30});
    sim_cpu().trace.clear();
    sim_cpu().interrupts_enabled = true;
    gate.Keyboard::epilogue();
    EXPECT_EQ(sim_cpu().trace, "DE");
    EXPECT_TRUE(sim_cpu().interrupts_enabled);
    guard.leave();
    EXPECT_EQ(read_chars(2), "ab");
}

// One more key at each change of the interrupt flag in the epilogue: just before the flag
// is cleared, while interrupts are still on, or as it comes on again, pending meanwhile.
// Taking the count before the clear, or clearing it after the enable, would leave that key
// in the ring without its signal until the next key; every key must be readable at once.
using CPU_Hook = std::function<void()> Simulated_CPU::*;
struct Flag_Change {
    const char* where;
    CPU_Hook hook;
};
class Keyboard_Epilogue_Test : public Keyboard_Gate_Test,
                               public ::testing::WithParamInterface<Flag_Change> {};
struct Blocked {};

TEST_P(Keyboard_Epilogue_Test, AKeyAtAChangeOfTheFlagIsSignalled) {
    guard.enter();
    interrupt({0x1e});
    bool delivered = false;
    sim_cpu().*GetParam().hook = [&] {
        if (gate.in_epilogue && !delivered) {
            delivered = true;
            interrupt({0x30});
        }
    };
    guard.leave();
    EXPECT_TRUE(delivered) << GetParam().where;
    sim_cpu().on_disable = sim_cpu().on_enable = nullptr;
    sim_cpu().on_halt = [] { throw Blocked(); };
    Stub_Customer reader;
    organizer.start(reader);
    std::string chars;
    EXPECT_NO_THROW(chars = read_chars(2)) << "the reader blocked: a key without its signal";
    EXPECT_EQ(chars, "ab");
}

INSTANTIATE_TEST_SUITE_P(Epilogue, Keyboard_Epilogue_Test,
                         ::testing::Values(Flag_Change{"before the disable",
                                                       &Simulated_CPU::on_disable},
                                           Flag_Change{"at the enable", &Simulated_CPU::on_enable}),
                         [](const ::testing::TestParamInfo<Flag_Change>& info) {
                             return info.index == 0 ? "BeforeTheDisable" : "AtTheEnable";
                         });

TEST_F(Keyboard_Gate_Test, GuardedReadLeavesTheGuard) {
    interrupt({0x10});
    guard.enter();
    interrupt({0x11});
    EXPECT_EQ(gate.epilogues, 1);
    guard.leave();
    EXPECT_EQ(gate.read_key().ascii(), 'q');
    EXPECT_EQ(gate.read_key().ascii(), 'w');
    EXPECT_EQ(gate.epilogues, 2);
    EXPECT_TRUE(guard.avail());
}

TEST_F(Keyboard_Gate_Test, InstallAttachesVectors33And44ThenUnmasksLines1And12) {
    Gate* before[] = {gate_table.lookup(33), gate_table.lookup(44)};
    port_bus().clear_log();
    gate.install();
    EXPECT_EQ(gate_table.lookup(33), &gate);
    EXPECT_EQ(gate_table.lookup(44), &gate);
    std::vector<int> master = port_bus().writes_to(0x21), slave = port_bus().writes_to(0xa1);
    ASSERT_FALSE(master.empty());
    EXPECT_EQ(master.back() & 0x06, 0) << "line 1 and the cascade open";
    EXPECT_EQ(slave.back() & 0x10, 0) << "line 12 open";
    ASSERT_FALSE(probe.vector_33_at_master_mask.empty());
    EXPECT_EQ(probe.vector_33_at_master_mask.front(), &gate) << "attached before unmasked";
    ASSERT_FALSE(probe.vector_44_at_slave_mask.empty());
    EXPECT_EQ(probe.vector_44_at_slave_mask.front(), &gate) << "attached before unmasked";
    interrupt_controller.mask(12);
    interrupt_controller.mask(1);
    gate_table.attach(33, before[0]);
    gate_table.attach(44, before[1]);
}

// A mouse byte that comes while no key is pending raises line 12, not line 1; left in the
// buffer it would keep every later key out, Ctrl+Alt+Del included.
TEST_F(Keyboard_Gate_Test, AMouseByteInAnIdleControllerIsDroppedOnLine12) {
    Gate* before[] = {gate_table.lookup(33), gate_table.lookup(44)};
    gate.install();
    kbd.arrive(0x08, true);
    ASSERT_TRUE(kbd.raises_line_12()) << "the controller's mouse interrupt is enabled";
    sim_cpu().interrupts_enabled = false;
    gate_table.lookup(44)->prologue(44);
    EXPECT_FALSE(kbd.has_output());
    EXPECT_EQ(gate.epilogues, 0) << "no key, no post";
    EXPECT_EQ(probe.eois.size(), 1u) << "the interrupt is ended";
    interrupt({0x03, 0x83});
    EXPECT_EQ(gate.read_key().ascii(), '2');
    interrupt({LCTRL, ALT, E0, DEL});
    EXPECT_TRUE(rebooted());
    interrupt({E0, DEL | BRK, LCTRL | BRK, ALT | BRK});
    gate.read_key();
    interrupt_controller.mask(12);
    interrupt_controller.mask(1);
    gate_table.attach(33, before[0]);
    gate_table.attach(44, before[1]);
}

} // namespace
