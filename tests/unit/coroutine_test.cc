#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "interrupts/gate.h"
#include "interrupts/guard.h"
#include "tests/sim/sim_context.h"
#include "tests/sim/sim_cpu.h"
#include "tests/unit/stub_customer.h"
#include "threads/context.h"
#include "threads/coroutine.h"
#include "threads/stack.h"

namespace {

void entry_point(void*) {}

// The ret of context_start enters context_entry, whose call of entry leaves esp at the
// return address where entry stood, so esp + 4, the argument's address, must be a multiple
// of 16 whatever top the owner passed.
TEST(Context_Prepare_Test, LaysOutAnAlignedLaunchFrameBelowAnyTop) {
    const unsigned char sentinel = 0x5a;
    for (unsigned skew = 0; skew < 16; skew++) {
        SCOPED_TRACE(testing::Message() << "top 16n - " << skew);
        alignas(16) unsigned char bytes[96];
        memset(bytes, sentinel, sizeof bytes);
        unsigned char* top = bytes + 64 - skew;
        Saved_Registers regs = {1, 2, 3, 4, nullptr};
        int object;
        void* entry = reinterpret_cast<void*>(&entry_point);
        context_prepare(&regs, top, entry, &object);

        void** esp = static_cast<void**>(regs.esp);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(esp + 2) % 16, 0u) << "esp + 4 at entry";
        EXPECT_EQ(esp[0], reinterpret_cast<void*>(&context_entry)) << "popped by the first ret";
        EXPECT_EQ(esp[1], entry) << "called by context_entry";
        EXPECT_EQ(esp[2], &object) << "the argument";
        EXPECT_LE(reinterpret_cast<unsigned char*>(esp + 3), top) << "the frame lies below top";
        EXPECT_GE(reinterpret_cast<unsigned char*>(esp), top - 40) << "and close to it";
        for (unsigned char* p = top; p < bytes + sizeof bytes; p++)
            EXPECT_EQ(*p, sentinel) << "nothing at or above the stack top, byte " << p - top;
        EXPECT_EQ(regs.ebx, 1u);
        EXPECT_EQ(regs.esi, 2u);
        EXPECT_EQ(regs.edi, 3u);
        EXPECT_EQ(regs.ebp, 4u);
    }
}

// The constructor prepares the stack for launch(this); start and switch_to hand the
// right blocks to the context routines.
TEST(Coroutine_Test, PreparesLaunchWithItselfAndPassesItsRegisters) {
    context_log().clear();
    Stub_Customer a, b;
    a.start();
    b.start();
    ASSERT_EQ(context_log().starts.size(), 2u);
    Saved_Registers* ra = context_log().starts[0];
    Saved_Registers* rb = context_log().starts[1];
    EXPECT_NE(ra, rb);

    void** esp = static_cast<void**>(ra->esp);
    char* frame = reinterpret_cast<char*>(esp);
    EXPECT_TRUE(frame > a.stack.bytes && frame < a.stack.bytes + sizeof a.stack.bytes);
    EXPECT_EQ(esp[2], static_cast<Coroutine*>(&a));
    EXPECT_EQ(esp[1], reinterpret_cast<void*>(&launch));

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
    Stack<64> stack;
    Pending* pending;
    int calls = 0;
    bool guard_free_at_first = false;
    // -1 tells a body that never ran from one that ran before the epilogue, which would record 0.
    int epilogues_at_first = -1;
    // The base is constructed before stack, so a Stack constructor that filled its bytes would
    // overwrite what Coroutine had put there.
    explicit Repeater(Pending* p) : Coroutine(stack.bytes + sizeof stack.bytes), pending(p) {}
    void action() override {
        if (calls == 0) {
            guard_free_at_first = guard.avail();
            epilogues_at_first = pending->runs;
        }
        if (++calls == 3)
            throw Stop();
    }
};

TEST(Launch_Test, LeavesTheGuardFirstThenRunsTheBodyAgainAndAgain) {
    sim_cpu().reset();
    Pending pending;
    Repeater r(&pending);
    // While the guard is held, post only queues the epilogue, so runs is still 0; leaving the
    // guard inside launch raises it to 1.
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
