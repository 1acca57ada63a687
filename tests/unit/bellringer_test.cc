/*
 * Checks a list of bells in which each wait counts from the bell in front, so that a tick has to
 * touch the first one only. A test adds bells to a Rig, compares contents() with the expected
 * waits, runs numbered checks and then compares when and in what order the bells rang. Expected
 * times are check numbers counted from 1.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "sync/bellringer.h"

namespace {

using Order = std::vector<std::pair<int, int>>; // (bell, wait_ticks) from the front
using Ticks = std::vector<int>;

// A bellringer with four bells that note the check at which they ring; a bell with
// rewind >= 0 winds itself again from ring().
struct Rig {
    struct Test_Bell : Bell {
        Rig* rig = nullptr;
        int id = 0;
        int rewind = -1;
        Ticks rang_at;
        void ring() override {
            rang_at.push_back(rig->checks);
            rig->ring_log.push_back(id);
            // Adds the bell from inside the ringer's own check(), so the ringer must already have
            // unlinked it and must cope with its list changing during the call.
            if (rewind >= 0)
                rig->ringer.add(this, rewind);
        }
    };

    Bellringer ringer;
    Test_Bell bells[4];
    Ticks ring_log;
    int checks = 0;

    // The bells keep a pointer to their Rig, so a Rig must stay where it was built and not be
    // copied.
    Rig() {
        for (int i = 0; i < 4; i++) {
            bells[i].rig = this;
            bells[i].id = i;
        }
    }
    Order contents() {
        Order out;
        for (Chain* c = ringer.first(); c; c = c->next) {
            // The downcast holds because only Test_Bells are ever added to this ringer.
            auto* b = static_cast<Test_Bell*>(static_cast<Bell*>(c));
            out.push_back({b->id, b->wait()});
        }
        return out;
    }
    void run_checks(int n) {
        for (int i = 0; i < n; i++) {
            // Counted before the call, so a bell that rings during the first check notes 1.
            checks++;
            ringer.check();
        }
    }
};

TEST(Bellringer_Test, AddKeepsDeltaOrderAndRingsEachAtItsCheck) {
    struct Case {
        const char* what;
        Ticks ticks; // bell i is added with ticks[i], in this order
        // Adding up the waits gives the due checks. For 5, 3, 8 the list is 3, 2, 3: bell 1 at 3,
        // bell 0 at 3 + 2 = 5, bell 2 at 5 + 3 = 8.
        Order list;
        // Indexed by bell, whereas ring_order is sorted by time.
        Ticks rings_at;
        Ticks ring_order;
    } cases[] = {
        {"5, 3, 8", {5, 3, 8}, {{1, 3}, {0, 2}, {2, 3}}, {5, 3, 8}, {1, 0, 2}},
        {"equal totals: newer behind with 0",
         {4, 2, 4},
         {{1, 2}, {0, 2}, {2, 0}},
         {4, 2, 4},
         {1, 0, 2}},
        {"three at once keep their order",
         {3, 3, 3},
         {{0, 3}, {1, 0}, {2, 0}},
         {3, 3, 3},
         {0, 1, 2}},
        // A bell due now rings at the next check, which counts down the bells behind it too.
        {"0 ticks in front", {3, 0}, {{1, 1}, {0, 2}}, {3, 1}, {1, 0}},
        {"0 ticks on an empty list", {0}, {{0, 1}}, {1}, {0}},
        {"0 ticks behind a 1-tick bell", {1, 0}, {{0, 1}, {1, 0}}, {1, 1}, {0, 1}},
        {"negative ticks as 0", {2, -4}, {{1, 1}, {0, 1}}, {2, 1}, {1, 0}},
        {"1 tick twice", {1, 1}, {{0, 1}, {1, 0}}, {1, 1}, {0, 1}},
        {"behind the last", {2, 7}, {{0, 2}, {1, 5}}, {2, 7}, {0, 1}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        for (size_t i = 0; i < c.ticks.size(); i++)
            rig.ringer.add(&rig.bells[i], c.ticks[i]);
        EXPECT_EQ(rig.contents(), c.list);
        // Ten checks go past the longest wait of 8, so the list must end up empty, and a bell that
        // rang twice would show a second entry in rang_at.
        rig.run_checks(10);
        for (size_t i = 0; i < c.ticks.size(); i++)
            EXPECT_EQ(rig.bells[i].rang_at, Ticks{c.rings_at[i]}) << "bell " << i;
        EXPECT_EQ(rig.ring_log, c.ring_order);
        EXPECT_EQ(rig.ringer.first(), nullptr);
    }
}

// A thread looping on a 1 ms sleep winds a bell of 0 ticks at every check; the others
// still ring on time.
TEST(Bellringer_Test, ABellWoundForNowAtEveryCheckDelaysNoOther) {
    Rig rig;
    rig.bells[0].rewind = 0;
    // By the rule that 0 ticks at the front count as 1, the three adds leave waits of 1, 4 and 46.
    // Each rewind puts bell 0 in front again, and its one tick must come out of the wait behind
    // it, or bells 1 and 2 would never get nearer.
    rig.ringer.add(&rig.bells[0], 0);
    rig.ringer.add(&rig.bells[1], 5);
    rig.ringer.add(&rig.bells[2], 51);
    rig.run_checks(60);
    EXPECT_EQ(rig.bells[0].rang_at.size(), 60u) << "at every check";
    EXPECT_EQ(rig.bells[1].rang_at, Ticks{5});
    EXPECT_EQ(rig.bells[2].rang_at, Ticks{51});
}

TEST(Bellringer_Test, CancelKeepsTheOthersOnTime) {
    struct Case {
        const char* what;
        // The bell behind inherits the cancelled wait. The list starts as 3, 2, 3; without the
        // middle bell, bell 2 waits 2 + 3 = 5 and still rings at 8.
        int cancelled; // bell 3 is never added
        Order list;
        Ticks rings_at; // bells 0..2, added for 3, 5 and 8 ticks; 0: never rings
    } cases[] = {
        {"first", 0, {{1, 5}, {2, 3}}, {0, 5, 8}},
        {"middle", 1, {{0, 3}, {2, 5}}, {3, 0, 8}},
        {"last", 2, {{0, 3}, {1, 2}}, {3, 5, 0}},
        {"absent", 3, {{0, 3}, {1, 2}, {2, 3}}, {3, 5, 8}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        const int ticks[] = {3, 5, 8};
        for (int i = 0; i < 3; i++)
            rig.ringer.add(&rig.bells[i], ticks[i]);
        // Bell 3 is in no list; 42 is a value that would stand out if cancel changed it or handed
        // it to another bell.
        rig.bells[3].wait(42);
        int before = rig.bells[c.cancelled].wait();
        rig.ringer.cancel(&rig.bells[c.cancelled]);
        EXPECT_EQ(rig.contents(), c.list);
        EXPECT_EQ(rig.bells[c.cancelled].wait(), before) << "its own wait_ticks stay";
        rig.run_checks(10);
        // A 0 in the table becomes an empty list, which is what a bell that never rang holds.
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(rig.bells[i].rang_at, c.rings_at[i] ? Ticks{c.rings_at[i]} : Ticks{})
                << "bell " << i;
    }
}

TEST(Bellringer_Test, CancelAfterSomeTicksHandsOnWhatIsLeft) {
    Rig rig;
    rig.ringer.add(&rig.bells[0], 4);
    rig.ringer.add(&rig.bells[1], 6);
    rig.run_checks(3);
    // The waits 4 and 2 have become 1 and 2 after three checks. Only the remaining 1 may be handed
    // on, giving 3; adding the original 4 would make bell 1 late.
    rig.ringer.cancel(&rig.bells[0]);
    EXPECT_EQ(rig.contents(), (Order{{1, 3}}));
    rig.run_checks(3);
    EXPECT_EQ(rig.bells[1].rang_at, Ticks{6});
}

TEST(Bellringer_Test, CheckAndCancelOnAnEmptyListDoNothing) {
    Rig rig;
    rig.ringer.check();
    rig.ringer.cancel(&rig.bells[0]);
    EXPECT_EQ(rig.ringer.first(), nullptr);
    // Adding afterwards shows that the two calls left the empty list usable.
    rig.ringer.add(&rig.bells[0], 2);
    EXPECT_EQ(rig.contents(), (Order{{0, 2}}));
}

TEST(Bellringer_Test, RingMayWindTheSameBellAgain) {
    Rig rig;
    rig.bells[0].rewind = 2;
    rig.ringer.add(&rig.bells[0], 2);
    rig.ringer.add(&rig.bells[1], 5);
    rig.run_checks(7);
    EXPECT_EQ(rig.bells[0].rang_at, (Ticks{2, 4, 6}));
    EXPECT_EQ(rig.bells[1].rang_at, Ticks{5});
    // Rewound at check 6 for 2 ticks, the bell is due at 8, so one tick is left after check 7.
    EXPECT_EQ(rig.contents(), (Order{{0, 1}}));
}

TEST(Bellringer_Test, ATickCountsDownOnlyTheFirstBell) {
    Rig rig;
    for (int i = 0; i < 4; i++)
        rig.ringer.add(&rig.bells[i], 10 * (i + 1));
    // Totals of 10, 20, 30 and 40 are stored as four waits of 10, of which one check changes only
    // the first.
    rig.run_checks(1);
    EXPECT_EQ(rig.contents(), (Order{{0, 9}, {1, 10}, {2, 10}, {3, 10}}));
}

} // namespace
