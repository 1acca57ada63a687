#include <gtest/gtest.h>

#include "interrupts/guard.h"
#include "tests/sim/sim_context.h"
#include "tests/sim/sim_cpu.h"
#include "tests/unit/stub_customer.h"
#include "threads/context.h"
#include "threads/coroutine.h"

namespace {

void entry_point(void*) {}

TEST(ContextPrepare, WritesTheLaunchFrameAndOnlyTheSavedEsp) {
    const unsigned sentinel = 0x5a5a5a5a;
    unsigned words[20];
    for (auto& w : words)
        w = sentinel;
    Saved_Registers regs = {1, 2, 3, 4, nullptr};
    int object;
    void* entry = reinterpret_cast<void*>(&entry_point);
    context_prepare(&regs, &words[16], entry, &object);

    EXPECT_EQ(words[15], reinterpret_cast<unsigned>(&object));
    EXPECT_EQ(words[14], reinterpret_cast<unsigned>(entry));
    EXPECT_EQ(words[13], reinterpret_cast<unsigned>(entry));
    EXPECT_EQ(regs.esp, &words[13]);
    EXPECT_EQ(words[12], sentinel) << "nothing below the frame";
    for (int i = 16; i < 20; i++)
        EXPECT_EQ(words[i], sentinel) << "nothing at or above the stack top, word " << i;
    EXPECT_EQ(regs.ebx, 1u);
    EXPECT_EQ(regs.esi, 2u);
    EXPECT_EQ(regs.edi, 3u);
    EXPECT_EQ(regs.ebp, 4u);
}

// The constructor prepares the stack for launch(this); start and switch_to hand the
// right blocks to the context routines.
TEST(Coroutine, PreparesLaunchWithItselfAndPassesItsRegisters) {
    context_log().clear();
    Stub_Customer a, b;
    a.start();
    b.start();
    ASSERT_EQ(context_log().starts.size(), 2u);
    Saved_Registers* ra = context_log().starts[0];
    Saved_Registers* rb = context_log().starts[1];
    EXPECT_NE(ra, rb);

    void** top = a.stack + 16;
    EXPECT_EQ(ra->esp, top - 3);
    EXPECT_EQ(top[-1], static_cast<Coroutine*>(&a));
    EXPECT_EQ(top[-2], reinterpret_cast<void*>(&launch));
    EXPECT_EQ(top[-3], reinterpret_cast<void*>(&launch));

    a.switch_to(b);
    a.switch_to(a);
    ASSERT_EQ(context_log().switches.size(), 2u);
    EXPECT_EQ(context_log().switches[0], std::make_pair(ra, rb));
    EXPECT_EQ(context_log().switches[1], std::make_pair(ra, ra));
    context_log().clear();
}

struct Stop {};

struct Pending : Gate {
    int runs = 0;
    void prologue(unsigned) override {}
    void epilogue() override { runs++; }
};

// Counts its bodies; the third one ends the test by unwinding out of launch.
struct Repeater : Coroutine {
    void* stack[16];
    Pending* pending;
    int calls = 0;
    bool guard_free_at_first = false;
    int epilogues_at_first = -1;
    explicit Repeater(Pending* p) : Coroutine(stack + 16), pending(p) {}
    void action() override {
        if (calls == 0) {
            guard_free_at_first = guard.avail();
            epilogues_at_first = pending->runs;
        }
        if (++calls == 3)
            throw Stop();
    }
};

TEST(Launch, LeavesTheGuardFirstThenRunsTheBodyAgainAndAgain) {
    sim_cpu().reset();
    Pending pending;
    Repeater r(&pending);
    guard.enter();
    guard.post(&pending);
    EXPECT_EQ(pending.runs, 0);
    EXPECT_THROW(launch(&r), Stop);
    EXPECT_TRUE(r.guard_free_at_first);
    EXPECT_EQ(r.epilogues_at_first, 1) << "pending epilogues run before the body";
    EXPECT_EQ(r.calls, 3);
    EXPECT_TRUE(sim_cpu().interrupts_enabled);
    EXPECT_TRUE(guard.avail());
}

} // namespace
