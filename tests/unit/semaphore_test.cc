#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "interrupts/guard.h"
#include "sync/guarded_semaphore.h"
#include "sync/semaphore.h"
#include "tests/sim/sim_context.h"
#include "tests/sim/sim_cpu.h"
#include "tests/unit/stub_customer.h"
#include "threads/guarded_organizer.h"

namespace {

// Semaphores work on the global organizer. The rig makes one of its customers the
// active one before each operation, as if that thread were running; a p that blocks
// shows as a switch away from it. Whoever was woken is read from the ready queue at
// the end. A halt is ended by readying the stand-by '.'; only v and these halts ready
// anybody.
struct Rig {
    Stub_Customer c[6]; // A B C D, '.' the stand-by, '#' ends the reading of the ready queue
    Register_Names names;

    Rig() {
        for (int i = 0; i < 6; i++) {
            c[i].name = "ABCD.#"[i];
            names.learn(c[i]);
        }
        context_log().clear();
        sim_cpu().reset();
        sim_cpu().on_halt = [this] { organizer.Organizer::ready(who('.')); };
    }
    ~Rig() {
        for (auto& x : c)
            organizer.Organizer::kill(x);
        static Stub_Customer parked;
        organizer.start(parked);
        context_log().clear();
        sim_cpu().reset();
    }

    Stub_Customer& who(char n) { return c[std::strchr("ABCD.#", n) - "ABCD.#"]; }

    template <class Any_Semaphore> bool blocks(Any_Semaphore& s, char x) {
        organizer.start(who(x));
        auto before = context_log().switches.size();
        s.p();
        return context_log().switches.size() != before;
    }

    // Everybody readied so far, in order: the ones a blocking p has dispatched already,
    // then those still in the ready queue, dispatched one by one until the readied '#'.
    std::string ready() {
        organizer.Organizer::ready(who('#'));
        for (int i = 0; i < 10 && organizer.active() != &who('#'); i++)
            organizer.Organizer::exit();
        std::string out;
        for (auto& s : context_log().switches)
            if (names(s.second) != '.' && names(s.second) != '#')
                out += names(s.second);
        return out;
    }
};

// Operations, blank-separated, all with the guard held as in an epilogue or a section:
//   X+ X calls p and passes     X- X calls p and blocks      v  v()
//   kX kill X                   ~X note the semaphore as X's waiting room, then kill X
TEST(Semaphore_Test, Table) {
    struct Case {
        const char* what;
        int value;
        const char* ops;
        const char* ready;   // woken customers, in the order they were made ready
        const char* waiting; // customers still waiting in the semaphore
    } cases[] = {
        {"value 1: pass, block, hand-off, then count", 1, "A+ B- v A- v v C+ D-", "BA", "D"},
        {"value 0, no v", 0, "A-", "", "A"},
        {"value 0, three v", 0, "v v v A+ B+ C+ D-", "", "D"},
        {"two waiters are released in order", 0, "A- B- v v", "AB", ""},
        {"v before the woken one runs is not taken by p", 0, "A- v B- v", "AB", ""},
        {"kill of the only waiter", 0, "A- kA v B+ C-", "", "C"},
        {"kill of a middle waiter", 0, "A- B- C- kB v v v D+", "AC", ""},
        {"kill of one not in the queue", 0, "A- ~B v", "A", ""},
        {"kill of a woken one", 0, "A- v kA v B+", "", ""},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Killed customers keep their waiting room noted, so the rig, which kills them
        // again on its way out, must go before the semaphore.
        Semaphore s(k.value);
        Rig rig;
        guard.enter();
        std::istringstream in(k.ops);
        std::string op, killed;
        while (in >> op) {
            SCOPED_TRACE(op);
            if (op == "v") {
                s.v();
            } else if (op[0] == 'k' || op[0] == '~') {
                if (op[0] == '~')
                    rig.who(op[1]).waiting_in(&s);
                organizer.Organizer::kill(rig.who(op[1]));
                killed += op[1];
            } else {
                bool expect_block = op[1] == '-';
                EXPECT_EQ(rig.blocks(s, op[0]), expect_block);
                if (expect_block) {
                    EXPECT_EQ(rig.who(op[0]).waiting_in(), &s);
                }
            }
            EXPECT_FALSE(guard.avail()) << "the guard stays held throughout";
        }
        EXPECT_EQ(rig.ready(), k.ready);
        for (char n : std::string(k.ready))
            EXPECT_EQ(rig.who(n).waiting_in(), nullptr) << n;
        // A kill leaves the waiting room noted, so the killed ones are not counted.
        std::string still;
        for (auto& x : rig.c)
            if (x.waiting_in() == &s && killed.find(x.name) == std::string::npos)
                still += x.name;
        EXPECT_EQ(still, k.waiting);
        for (auto& x : rig.c)
            organizer.Organizer::kill(x);
        guard.leave();
    }
}

TEST(Waitingroom_Test, DestructionWakesEveryWaiterFrontFirst) {
    Rig rig;
    guard.enter();
    {
        Semaphore s(0);
        EXPECT_TRUE(rig.blocks(s, 'C'));
        EXPECT_TRUE(rig.blocks(s, 'A'));
        EXPECT_TRUE(rig.blocks(s, 'B'));
    }
    EXPECT_FALSE(guard.avail());
    EXPECT_EQ(rig.ready(), "CAB");
    for (char n : {'A', 'B', 'C'})
        EXPECT_EQ(rig.who(n).waiting_in(), nullptr) << n;
    guard.leave();
}

// At thread level: each call takes the guard and frees it again; a blocked p switches.
TEST(Guarded_Semaphore_Test, EachCallIsOneCriticalSection) {
    Rig rig;
    Guarded_Semaphore s(1);
    EXPECT_FALSE(rig.blocks(s, 'A'));
    EXPECT_TRUE(guard.avail());
    EXPECT_TRUE(rig.blocks(s, 'B'));
    EXPECT_TRUE(guard.avail());
    s.v();
    EXPECT_TRUE(guard.avail());
    guard.enter();
    EXPECT_EQ(rig.ready(), "B");
    guard.leave();
}

} // namespace
