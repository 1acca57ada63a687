#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "devices/rtc.h"
#include "interrupts/guard.h"
#include "sync/bellringer.h"
#include "sync/guarded_buzzer.h"
#include "tests/sim/sim_context.h"
#include "tests/sim/sim_cpu.h"
#include "threads/guarded_organizer.h"
#include "threads/stack.h"
#include "threads/thread.h"

namespace {

Stack<512> stacks[5];

struct Sleeper : Customer {
    explicit Sleeper(int n) : Customer(stacks[n].top()) {}
    void action() override {}
};

struct Test_Thread : Thread {
    Test_Thread() : Thread(stacks[3].top()) {}
    void action() override {}
};

struct Counting_Bell : Bell {
    int rings = 0;
    int rang_at = 0;
    int* now = nullptr;
    void ring() override {
        rings++;
        rang_at = *now;
    }
};

// Empties the ready queue through the scheduler and returns who was in it, front first.
// On the host, starting an entrant only makes it the active one. The running entrant
// cannot be readied, so the sentinel left active by the last call hands over to another.
std::vector<Entrant*> take_ready() {
    static Sleeper sentinels[2] = {Sleeper(2), Sleeper(4)};
    Sleeper& sentinel = sentinels[organizer.active() == &sentinels[0]];
    organizer.Organizer::ready(sentinel);
    std::vector<Entrant*> out;
    for (int i = 0; i < 10; i++) {
        organizer.schedule();
        if (organizer.active() == &sentinel)
            break;
        out.push_back(organizer.active());
    }
    return out;
}

// Stops counting at 100, so that a bell linked in twice shows up instead of looping.
int bells_pending() {
    int n = 0;
    for (Chain* c = bellringer.first(); c && n < 100; c = c->next)
        n++;
    return n;
}

struct Buzzer_Test : ::testing::Test {
    void SetUp() override {
        sim_cpu().reset();
        context_log().clear();
        ASSERT_EQ(bellringer.first(), nullptr);
        ASSERT_TRUE(guard.avail());
        ASSERT_TRUE(take_ready().empty());
    }
    void TearDown() override {
        sim_cpu().on_halt = nullptr;
        EXPECT_EQ(bellringer.first(), nullptr);
        EXPECT_TRUE(guard.avail());
    }
};

TEST_F(Buzzer_Test, SetConvertsMillisecondsToTicksAndRingsAtThatCheck) {
    struct Case {
        int ms;
        int ticks;
        int rings_at_check;
    } cases[] = {
        {0, 0, 1},       {1, 0, 1},        {2, 1, 1},        {3, 1, 1},
        {100, 51, 51},   {200, 102, 102},  {1000, 512, 512}, {2000, 1024, 1024},
        {999, 511, 511}, {1001, 512, 512}, {1002, 513, 513},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(Buzzer::ticks_for(c.ms), c.ticks);
        Buzzer b;
        b.set(c.ms);
        ASSERT_EQ(bellringer.first(), static_cast<Bell*>(&b));
        EXPECT_EQ(b.wait(), c.rings_at_check) << "a bell due now waits for the next check";
        for (int i = 1; i < c.rings_at_check; i++)
            bellringer.check();
        EXPECT_EQ(bellringer.first(), static_cast<Bell*>(&b)) << "not yet";
        bellringer.check();
        EXPECT_EQ(bellringer.first(), nullptr) << "rung";
    }
}

// Beyond 4194303 ms the product ms x 512 no longer fits 32 bits; negative durations
// would put a bell with negative wait_ticks at the front and delay the bells behind it.
TEST_F(Buzzer_Test, DurationsOutsideTheFormulaAreHandledSoundly) {
    const int ms[] = {4194303, 4194304, 4194305, 10000000, INT_MAX - 1,
                      INT_MAX, -1,      -2,      -1000,    INT_MIN};
    for (int m : ms) {
        SCOPED_TRACE(m);
        int64_t want = m < 0 ? 0 : int64_t(m) * 512 / 1000;
        EXPECT_EQ(Buzzer::ticks_for(m), want);
        Buzzer b;
        b.set(m);
        EXPECT_EQ(b.wait(), want < 1 ? 1 : want);
    }
    EXPECT_EQ(Buzzer::ticks_for(INT_MAX), 1099511627);

    int checks = 0;
    Counting_Bell other;
    other.now = &checks;
    bellringer.add(&other, 3);
    Buzzer negative;
    negative.set(-5);
    for (checks = 1; checks <= 4; checks++)
        bellringer.check();
    // A negative bell in front would take checks away from the bells behind it.
    EXPECT_EQ(other.rang_at, 3) << "as behind a 0 ms sleep, on time";
}

TEST_F(Buzzer_Test, SettingAnArmedBuzzerAgainRewindsIt) {
    Buzzer b;
    b.set(100);
    b.set(10);
    EXPECT_EQ(bells_pending(), 1);
    EXPECT_EQ(b.wait(), 5);
}

TEST_F(Buzzer_Test, OneRingWakesEverySleeperInTheOrderTheyFellAsleep) {
    Sleeper first(0), second(1);
    Buzzer b;
    for (Sleeper* s : {&first, &second}) {
        b.enqueue(s);
        s->waiting_in(&b);
    }
    b.set(6); // 3 ticks
    bellringer.check();
    bellringer.check();
    EXPECT_TRUE(take_ready().empty());
    bellringer.check();
    EXPECT_EQ(take_ready(), (std::vector<Entrant*>{&first, &second}));
    EXPECT_EQ(first.waiting_in(), nullptr);
    EXPECT_EQ(second.waiting_in(), nullptr);
}

TEST_F(Buzzer_Test, RingWithNobodySleepingOnlyDisarms) {
    Buzzer b;
    b.set(0);
    bellringer.check();
    EXPECT_EQ(bellringer.first(), nullptr);
    EXPECT_TRUE(take_ready().empty());
    b.set(2);
    EXPECT_EQ(bells_pending(), 1);
    bellringer.check();
}

template <class B> void destroy_with_sleepers(bool armed) {
    int checks = 0;
    Counting_Bell before, behind;
    before.now = behind.now = &checks;
    bellringer.add(&before, 2);
    Sleeper first(0), second(1);
    {
        B b;
        if (armed)
            b.set(10); // 5 ticks
        bellringer.add(&behind, 8);
        for (Sleeper* s : {&first, &second}) {
            b.enqueue(s);
            s->waiting_in(&b);
        }
    }
    EXPECT_EQ(bells_pending(), 2) << "only the buzzer's own bell is gone";
    EXPECT_EQ(take_ready(), (std::vector<Entrant*>{&first, &second}));
    EXPECT_EQ(first.waiting_in(), nullptr);
    EXPECT_TRUE(guard.avail());
    for (checks = 1; checks <= 8; checks++)
        bellringer.check();
    EXPECT_EQ(before.rang_at, 2);
    EXPECT_EQ(behind.rang_at, 8) << "the others ring when they would have";
    EXPECT_EQ(before.rings + behind.rings, 2);
}

TEST_F(Buzzer_Test, DestroyingWakesTheSleepersAndCancelsOnlyItsOwnBell) {
    {
        SCOPED_TRACE("Buzzer, armed");
        destroy_with_sleepers<Buzzer>(true);
    }
    {
        SCOPED_TRACE("Buzzer, disarmed");
        destroy_with_sleepers<Buzzer>(false);
    }
    {
        SCOPED_TRACE("Guarded_Buzzer, armed");
        destroy_with_sleepers<Guarded_Buzzer>(true);
    }
    {
        SCOPED_TRACE("Guarded_Buzzer, disarmed");
        destroy_with_sleepers<Guarded_Buzzer>(false);
    }
}

// The whole path of a timed sleep on the host: the thread blocks, the idle loop halts, and
// each halt delivers one clock interrupt whose epilogue checks the bells.
TEST_F(Buzzer_Test, ThreadSleepsOnItselfUntilItsCheckAndIsDispatchedToItself) {
    struct Case {
        int ms;
        int checks;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {100, 51}, {200, 102}};
    Test_Thread thread;
    for (auto& c : cases) {
        SCOPED_TRACE(c.ms);
        sim_cpu().reset();
        organizer.start(thread);
        context_log().clear();
        sim_cpu().on_halt = [&] {
            ASSERT_LE(sim_cpu().halts, c.checks) << "slept too long";
            rtc.prologue(40);
        };
        thread.sleep_for(c.ms);
        EXPECT_EQ(sim_cpu().halts, c.checks);
        EXPECT_EQ(organizer.active(), static_cast<Entrant*>(&thread));
        ASSERT_EQ(context_log().switches.size(), 1u);
        EXPECT_EQ(context_log().switches[0].first, context_log().switches[0].second)
            << "dispatched to itself";
        EXPECT_EQ(thread.waiting_in(), nullptr);
        EXPECT_TRUE(guard.avail());
        EXPECT_TRUE(sim_cpu().interrupts_enabled);
    }
}

struct Never_Woken {};

// A clock interrupt pending while sleep_for runs comes in at its first enable. Setting the
// bell and queueing the sleeper form one critical section, so that interrupt cannot ring
// the bell before the sleeper is in the buzzer to be woken by it.
TEST_F(Buzzer_Test, AClockInterruptAtTheFirstEnableCannotRingPastTheSleeper) {
    Test_Thread thread;
    organizer.start(thread);
    context_log().clear();
    sim_cpu().on_enable = [] {
        sim_cpu().on_enable = nullptr;
        rtc.prologue(40);
    };
    sim_cpu().on_halt = [] {
        if (sim_cpu().halts > 20)
            throw Never_Woken();
        rtc.prologue(40);
    };
    EXPECT_NO_THROW(thread.sleep_for(2)) << "the bell rang before the sleeper was queued";
    EXPECT_EQ(organizer.active(), static_cast<Entrant*>(&thread));
    EXPECT_EQ(thread.waiting_in(), nullptr);
}

} // namespace
