#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <sstream>
#include <string>

#include "interrupts/gate.h"
#include "interrupts/guard.h"
#include "sync/waitingroom.h"
#include "tests/sim/sim_context.h"
#include "tests/sim/sim_cpu.h"
#include "tests/unit/stub_customer.h"
#include "threads/organizer.h"

namespace {

// A scheduler with customers A, B, C, a waiting room and scripted interrupts. Nothing
// really switches on the host: the context log shows who was dispatched, and the
// dispatcher's active entrant stands for the code that runs.
//
// Operations, blank-separated, all run inside the guard as thread-level code would:
//   rX ready X       S schedule       R resume        E exit of the active one
//   B  the active one waits in the room (queued, then block)
//   wX wake X from the room           kX kill X       L leave and re-enter the guard
//   pwX / prX / pt  post now (the guard is held, so it waits for the next leave) a gate
//                   whose epilogue wakes X / readies X / preempts like the timer's
//   hwX / hrX / ht  the same, delivered as the interrupt that ends the next halt
// A halt with no interrupt scripted for it is ended by one that readies the stand-by '.'.
// Each halt notes the posted epilogues still waiting in the guard.
struct Rig {
    struct Script_Gate : Gate {
        std::function<void()> work;
        void prologue(unsigned) override {}
        void epilogue() override { work(); }
    };
    struct Room : Waitingroom {
        Chain* first() const { return head; }
    };

    Organizer org;
    Stub_Customer c[5]; // A B C, '.' the stand-by, '#' ends the reading of the ready queue
    Room room;
    std::deque<Script_Gate> gates;
    std::deque<Script_Gate*> at_halt;
    Register_Names names;
    int pending_at_halts = 0;

    Rig() {
        for (int i = 0; i < 5; i++) {
            c[i].name = "ABC.#"[i];
            names.learn(c[i]);
        }
        context_log().clear();
        sim_cpu().reset();
        sim_cpu().on_halt = [this] {
            for (auto& g : gates)
                pending_at_halts += g.queued();
            if (at_halt.empty()) {
                guard.post(gate([this] { org.ready(who('.')); }));
            } else {
                Script_Gate* g = at_halt.front();
                at_halt.pop_front();
                guard.post(g);
            }
        };
    }
    ~Rig() {
        while (room.dequeue()) {
        }
        sim_cpu().reset();
    }

    Stub_Customer& who(char n) { return c[std::strchr("ABC.#", n) - "ABC.#"]; }
    char name(Entrant* e) const { return e ? static_cast<Stub_Customer*>(e)->name : '-'; }
    Script_Gate* gate(std::function<void()> work) {
        gates.emplace_back();
        gates.back().work = work;
        return &gates.back();
    }
    std::function<void()> work(char kind, char x) {
        if (kind == 'w')
            return [this, x] {
                room.remove(&who(x));
                org.wakeup(who(x));
            };
        if (kind == 'r')
            return [this, x] { org.ready(who(x)); };
        return [this] { org.resume(); };
    }

    void run(const std::string& ops) {
        std::istringstream in(ops);
        std::string op;
        while (in >> op) {
            char x = op.size() > 1 ? op.back() : 0;
            switch (op[0]) {
            case 'r':
                org.ready(who(x));
                break;
            case 'S':
                org.schedule();
                break;
            case 'R':
                org.resume();
                break;
            case 'E':
                org.exit();
                break;
            case 'B': {
                auto& me = *static_cast<Customer*>(org.active());
                room.enqueue(&me);
                org.block(me, room);
                break;
            }
            case 'w':
                room.remove(&who(x));
                org.wakeup(who(x));
                break;
            case 'k':
                org.kill(who(x));
                break;
            case 'L':
                guard.leave();
                guard.enter();
                break;
            case 'p':
                guard.post(gate(work(op[1], x)));
                break;
            case 'h':
                at_halt.push_back(gate(work(op[1], x)));
                break;
            default:
                ADD_FAILURE() << "unknown operation " << op;
            }
        }
    }

    // "active|ready|room|noted": the ready queue front first, the room's queue front
    // first, and the customers whose waiting room is noted as this room.
    std::string state() {
        std::string s(1, name(org.active()));
        s += '|';
        // Reading the ready queue takes it apart: each exit dispatches the next entrant;
        // the idle loop's stand-in readies '#' once nothing else is ready.
        at_halt.clear();
        at_halt.push_back(gate([this] { org.ready(who('#')); }));
        for (int i = 0; i < 10; i++) {
            org.exit();
            if (org.active() == &who('#'))
                break;
            s += name(org.active());
        }
        s += '|';
        for (Chain* l = room.first(); l; l = l->next)
            s += name(static_cast<Entrant*>(l));
        s += '|';
        for (auto& x : c)
            if (x.waiting_in() == &room)
                s += x.name;
        return s;
    }
};

TEST(Scheduler_Test, StateTable) {
    struct Case {
        const char* ops;
        const char* trace; // dispatches made by the operations
        const char* state;
        int halts;
    } cases[] = {
        {"", "", "-|||", 0},
        {"S", "", "-|||", 0},
        {"rA rB rC S", ">A", "A|BC||", 0},
        {"rA rB rC S R R R R", ">A A>B B>C C>A A>B", "B|CA||", 0},
        {"rA S R", ">A A>A", "A|||", 0},
        {"rA rB S B", ">A A>B", "B||A|A", 0},
        {"rA rB S B wA", ">A A>B", "B|A||", 0},
        {"rA rB S B wA R", ">A A>B B>A", "A|B||", 0},
        {"rA rB rC S kB", ">A", "A|C||", 0},
        {"rA rB S B kA", ">A A>B", "B|||A", 0},
        // A killed waiter is outside, its room still noted, and can be readied again.
        {"rA rB S B kA rA", ">A A>B", "B|A||A", 0},
        {"rA rB S kA", ">A", "A|B||", 0},
        {"rA rB S E", ">A A>B", "B|||", 0},
        {"rA rB S E rA R", ">A A>B B>A", "A|B||", 0},
        {"rA rB S pt L", ">A A>B", "B|A||", 0},
        // Nobody active: resume complains and starts the first ready entrant.
        {"rA rB R", ">A", "A|B||", 0},
        // Idling: the caller halts until an interrupt readies somebody.
        {"rA S B", ">A A>.", ".||A|A", 1},
        {"rA S hwA B", ">A A>A", "A|||", 1},
        {"rA S hrB E", ">A A>B", "B|||", 1},
        // A timer epilogue while the idler waits, or has left through exit, must not
        // put it back into the ready queue.
        {"rA S ht ht hwA B", ">A A>A", "A|||", 3},
        {"rA S ht hrA E", ">A A>A", "A|||", 2},
        {"rA S ht hrB E", ">A A>B", "B|||", 2},
        // Both pending when the idle loop leaves the guard: the idler is readied, then
        // the timer's epilogue runs in the same pass; it is readied only once. The halt
        // follows that pass anyway, so the stand-by is behind it.
        {"rA S pwA pt B", ">A A>A", "A|.||", 1},
        {"rA S prB pt B", ">A A>B", "B|.|A|A", 1},
        {"rA S pt prA E", ">A A>A", "A|.||", 1},
        // Readying one that is already ready or waiting leaves every queue as it was,
        // wherever its link stands: first, in the middle or last of its queue.
        {"rA rB rC rA rB rC S", ">A", "A|BC||", 0},
        {"rA rB S R rA rB", ">A A>B", "B|A||", 0},
        {"rA S rA R", ">A A>A", "A|||", 0},
        {"rA rB S B rA", ">A A>B", "B||A|A", 0},
        {"rA rB rC S B B rA rB", ">A A>B B>C", "C||AB|AB", 0},
        {"rA rB rC S B B wA rA rB", ">A A>B B>C", "C|A|B|B", 0},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.ops);
        Rig rig;
        guard.enter();
        rig.run(k.ops);
        EXPECT_EQ(rig.names.trace(), k.trace);
        EXPECT_EQ(sim_cpu().halts, k.halts);
        EXPECT_EQ(rig.pending_at_halts, 0)
            << "the idle loop runs pending epilogues before it halts";
        for (auto& g : rig.gates)
            EXPECT_FALSE(g.queued()) << "every posted epilogue has run";
        EXPECT_EQ(rig.state(), k.state);
        EXPECT_FALSE(guard.avail());
        guard.leave();
    }
}

TEST(Scheduler_Test, OutsideOnlyBeforeTheFirstReadyAndAfterExit) {
    struct Case {
        const char* ops;
        bool outside; // A is in no queue and not running
    } cases[] = {
        {"", true},
        {"rA", false},
        {"rB rA", false},
        {"rA S", false},
        {"rA rB S R", false},
        {"rA rB S B", false},
        {"rA rB S B kA", true},
        {"rA rB S B kA rA", false},
        {"rA rB rC S B B", false},
        {"rA rB S E", true},
        {"rA rB S E rA", false},
        {"rA rB S kA", false},
        {"rB rA S kA", true},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.ops);
        Rig rig;
        guard.enter();
        rig.run(k.ops);
        EXPECT_EQ(rig.org.outside(rig.who('A')), k.outside);
        rig.state();
        guard.leave();
    }
}

// The idle loop frees the guard and enables interrupts before each halt and takes the
// guard again after it.
TEST(Scheduler_Test, IdleLoopHaltsWithTheGuardFreeAndInterruptsOn) {
    Rig rig;
    int halts = 0;
    sim_cpu().on_halt = [&] {
        EXPECT_TRUE(guard.avail());
        EXPECT_TRUE(sim_cpu().interrupts_enabled);
        if (++halts == 3)
            rig.org.ready(rig.who('B'));
    };
    guard.enter();
    rig.run("rA S E");
    EXPECT_EQ(halts, 3);
    EXPECT_FALSE(guard.avail());
    EXPECT_EQ(rig.names.trace(), ">A A>B");
    guard.leave();
}

TEST(Scheduler_Test, ResumeWithNobodyActiveSaysSo) {
    const char* message = "I have no idea who is active, thus I cannot requeue the current Thread!";
    auto* screen = reinterpret_cast<unsigned char*>(0xb8000);
    std::memset(screen, 0, 4000);
    Rig rig;
    guard.enter();
    rig.run("rA R");
    guard.leave();
    std::string chars;
    for (int i = 0; i < 4000; i += 2)
        chars += static_cast<char>(screen[i]);
    EXPECT_NE(chars.find(message), std::string::npos);
}

} // namespace
