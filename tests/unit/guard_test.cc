#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "interrupts/gate.h"
#include "interrupts/guard.h"
#include "interrupts/secure.h"
#include "tests/sim/sim_cpu.h"

namespace {

// The processor's trace ('D' disable, 'E' enable) interleaved with the epilogues, written
// as their gate's name, and with interrupts as "[...]": the entry clears the interrupt
// flag, and the return restores the one pushed at entry.
struct Test_Gate : Gate {
    Guard* guard;
    char name;
    std::string reraise; // gates the next epilogue run interrupts itself with
    Test_Gate* others[3] = {};
    bool enabled_in_epilogue = false;
    bool held_in_epilogue = false;
    bool queued_in_epilogue = true;
    bool enabled_after_post = false;

    Test_Gate(Guard& g, char n) : guard(&g), name(n) {}
    void prologue(unsigned) override {
        guard->post(this);
        enabled_after_post = sim_cpu().interrupts_enabled;
    }
    void epilogue() override;
};

void interrupt(Test_Gate& gate) {
    bool flag = sim_cpu().interrupts_enabled;
    sim_cpu().interrupts_enabled = false;
    sim_cpu().trace += '[';
    gate.prologue(48);
    sim_cpu().trace += ']';
    sim_cpu().interrupts_enabled = flag;
}

// Raises the gates named in reraise, in order, during the first run only.
void Test_Gate::epilogue() {
    sim_cpu().trace += name;
    enabled_in_epilogue = sim_cpu().interrupts_enabled;
    held_in_epilogue = !guard->avail();
    queued_in_epilogue = queued();
    std::string raise;
    raise.swap(reraise);
    for (char next : raise)
        for (Test_Gate* g : others)
            if (g && g->name == next)
                interrupt(*g);
}

struct Guard_Test : testing::Test {
    Guard guard;
    Test_Gate a{guard, 'a'}, b{guard, 'b'}, c{guard, 'c'};

    void SetUp() override {
        sim_cpu().reset();
        for (Test_Gate* g : {&a, &b, &c}) {
            g->others[0] = &a;
            g->others[1] = &b;
            g->others[2] = &c;
        }
    }
    void TearDown() override { sim_cpu().reset(); }
    std::string& trace() { return sim_cpu().trace; }
    // The guard taken the way a thread takes it, with interrupts enabled.
    void hold() {
        sim_cpu().interrupts_enabled = true;
        guard.enter();
        trace().clear();
    }
};

TEST_F(Guard_Test, PostWithTheGuardFreeRunsTheEpilogueAtOnce) {
    sim_cpu().interrupts_enabled = true;
    interrupt(a);
    EXPECT_EQ(trace(), "[DDEaDE]");
    EXPECT_TRUE(a.enabled_in_epilogue);
    EXPECT_TRUE(a.held_in_epilogue);
    EXPECT_FALSE(a.queued_in_epilogue);
    EXPECT_TRUE(a.enabled_after_post);
    EXPECT_TRUE(guard.avail());
    EXPECT_FALSE(a.queued());
}

TEST_F(Guard_Test, PostFromKernelCodeWithInterruptsDisabled) {
    guard.post(&a);
    EXPECT_EQ(trace(), "DDEaDE");
    EXPECT_TRUE(sim_cpu().interrupts_enabled);
    EXPECT_TRUE(guard.avail());
}

TEST_F(Guard_Test, PostWithTheGuardHeldQueuesForTheHoldersLeave) {
    hold();
    interrupt(a);
    EXPECT_EQ(trace(), "[DE]");
    EXPECT_TRUE(a.enabled_after_post);
    EXPECT_TRUE(a.queued());
    EXPECT_FALSE(guard.avail());
    trace().clear();
    guard.leave();
    EXPECT_EQ(trace(), "DEaDE");
    EXPECT_TRUE(a.held_in_epilogue && a.enabled_in_epilogue);
    EXPECT_FALSE(a.queued());
    EXPECT_TRUE(guard.avail());
    EXPECT_TRUE(sim_cpu().interrupts_enabled);
}

TEST_F(Guard_Test, EpiloguesRunInPostingOrderEachOnce) {
    hold();
    interrupt(a);
    interrupt(b);
    interrupt(a);
    trace().clear();
    guard.leave();
    EXPECT_EQ(trace(), "DEaDEbDE");
}

// Posted again during its own epilogue, a gate runs once more, behind the gates that were
// already waiting, and ahead of those posted after it.
TEST_F(Guard_Test, RepostDuringItsOwnEpilogueRunsItAgainLater) {
    hold();
    a.reraise = "ac";
    interrupt(a);
    interrupt(b);
    trace().clear();
    guard.leave();
    EXPECT_EQ(trace(), "DEa[DE][DE]DEbDEaDEcDE");
    EXPECT_TRUE(guard.avail());
    EXPECT_FALSE(a.queued() || b.queued() || c.queued());
}

TEST_F(Guard_Test, RepostWhileStillQueuedAddsNothing) {
    hold();
    b.reraise = "a";
    interrupt(b);
    interrupt(a);
    trace().clear();
    guard.leave();
    EXPECT_EQ(trace(), "DEb[DE]DEaDE");
}

TEST_F(Guard_Test, RepostDuringAnEpilogueOfAFreeGuardRunsInTheSamePost) {
    sim_cpu().interrupts_enabled = true;
    a.reraise = "a";
    interrupt(a);
    EXPECT_EQ(trace(), "[DDEa[DE]DEaDE]");
    EXPECT_TRUE(guard.avail());
}

TEST_F(Guard_Test, LeaveWithNothingPendingOnlyFreesTheGuard) {
    hold();
    sim_cpu().interrupts_enabled = false;
    guard.leave();
    EXPECT_EQ(trace(), "DE");
    EXPECT_TRUE(guard.avail());
    EXPECT_TRUE(sim_cpu().interrupts_enabled);
    trace().clear();
    guard.enter();
    guard.leave();
    EXPECT_EQ(trace(), "DE") << "the queue was left empty";
}

// An interrupt that was pending while leave ran comes in at each point where leave enables
// interrupts: before the queued epilogue, or at the very end. Either way it finds the guard
// held and queues its epilogue for the loop, or finds it free and runs it at once; it is
// never left behind in a free guard.
TEST_F(Guard_Test, AnInterruptAtAnyEnableInLeaveIsNeverLeftBehind) {
    for (int at_enable : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "interrupt at enable " << at_enable);
        SetUp();
        hold();
        interrupt(b);
        int enables = 0;
        sim_cpu().on_enable = [&] {
            if (++enables == at_enable)
                interrupt(a);
        };
        trace().clear();
        guard.leave();
        sim_cpu().on_enable = nullptr;
        EXPECT_EQ(std::count(trace().begin(), trace().end(), 'a'), 1) << trace();
        EXPECT_FALSE(a.queued());
        EXPECT_TRUE(guard.avail());
    }
}

// The global guard, as Secure uses it: the interrupt's epilogue is deferred to ~Secure and
// runs inside it, still in the guard.
TEST(Secure_Test, AnInterruptedSectionRunsTheEpilogueAtItsEnd) {
    sim_cpu().reset();
    sim_cpu().interrupts_enabled = true;
    Test_Gate gate(guard, 'g');
    {
        Secure section;
        EXPECT_FALSE(guard.avail());
        EXPECT_EQ(sim_cpu().trace, "") << "a section does not touch the interrupt flag";
        interrupt(gate);
        EXPECT_EQ(sim_cpu().trace, "[DE]");
        sim_cpu().trace.clear();
    }
    EXPECT_EQ(sim_cpu().trace, "DEgDE");
    EXPECT_TRUE(gate.held_in_epilogue);
    EXPECT_TRUE(guard.avail());
    sim_cpu().reset();
}

} // namespace
