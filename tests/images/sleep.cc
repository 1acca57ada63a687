// build: optimised
// machine: fast
// Threads sleeping on buzzers with the real clock: the image starts the system itself
// (timer and clock running, the tester as the first thread) and counts the clock's checks.
#include "boot/kernel_entry.h"
#include "devices/rtc.h"
#include "interrupts/guard.h"
#include "interrupts/secure.h"
#include "machine/cpu.h"
#include "sync/bellringer.h"
#include "sync/guarded_buzzer.h"
#include "tests/images/support/check.h"
#include "tests/images/support/clocked_start.h"
#include "tests/images/support/counting_rtc.h"
#include "threads/guarded_organizer.h"
#include "threads/stack.h"
#include "threads/thread.h"

namespace {

// While a thread is watched, each interrupt notes whether it found the processor idling
// for that thread: guard free, thread asleep.
struct Watching_RTC : Counting_RTC {
    Thread* watched = nullptr;
    volatile int idle_arrivals = 0, other_arrivals = 0;
    volatile bool someone_else_active = false;
    void prologue(unsigned vector) override {
        if (watched) {
            if (guard.avail() && watched->waiting_in())
                idle_arrivals = idle_arrivals + 1;
            else
                other_arrivals = other_arrivals + 1;
            if (organizer.active() != static_cast<Entrant*>(watched))
                someone_else_active = true;
        }
        RTC::prologue(vector);
    }
} clock;

struct Counting_Buzzer : Guarded_Buzzer {
    volatile int rings = 0;
    void ring() override {
        rings = rings + 1;
        Guarded_Buzzer::ring();
    }
};

struct Noting_Bell : Bell {
    volatile unsigned rang_at = 0;
    void ring() override { rang_at = clock.checks; }
};

char wake_log[8];
volatile int wake_count;

bool log_is(const char* expected) {
    int i = 0;
    for (; expected[i]; i++)
        if (i >= wake_count || wake_log[i] != expected[i])
            return false;
    return i == wake_count;
}

// Sleeps in whatever buzzer it is given, notes its waking and leaves the rotation until
// it is readied again.
struct Sleeper : Thread {
    char name;
    Guarded_Buzzer* room = nullptr;
    Stack<4096> stack;
    explicit Sleeper(char name) : Thread(stack.bytes + sizeof stack.bytes), name(name) {}
    void action() override {
        room->sleep();
        wake_log[wake_count] = name;
        wake_count = wake_count + 1;
        organizer.exit();
    }
};

Sleeper b('B'), c('C');

// Sleeps for 1 ms again and again, a bounded number of times, then leaves the rotation.
struct Looper : Thread {
    volatile int loops = 0;
    Stack<4096> stack;
    Looper() : Thread(stack.top()) {}
    void action() override {
        while (loops < 1000) {
            sleep_for(1);
            loops = loops + 1;
        }
        organizer.exit();
    }
} looper;

struct Tester : Thread {
    volatile unsigned rang_at = 0;
    Stack<8192> stack;
    Tester() : Thread(stack.bytes + sizeof stack.bytes) {}

    void ring() override {
        rang_at = clock.checks;
        Thread::ring();
    }

    // The number of the check, counted from the call, at which the thread's bell rang.
    // Interrupts stay disabled from reading the count until sleep_for holds the guard.
    unsigned sleep_counting(int ms) {
        cpu.disable_int();
        unsigned start = clock.checks;
        sleep_for(ms);
        return rang_at - start;
    }

    void fall_asleep_in(Guarded_Buzzer& room, Sleeper& first, Sleeper& second) {
        wake_count = 0;
        first.room = second.room = &room;
        organizer.ready(first);
        organizer.ready(second);
        sleep_for(10);
    }

    void timed_sleeps() {
        struct Case {
            int ms;
            unsigned check;
            const char* what;
        } cases[] = {
            {100, 51, "sleep_for(100) wakes at the 51st check"},
            {0, 1, "sleep_for(0) wakes at the next check"},
            {1, 1, "sleep_for(1) wakes at the next check"},
            {2, 1, "sleep_for(2) wakes at the next check"},
            {3, 1, "sleep_for(3) wakes at the next check"},
            {200, 102, "sleep_for(200) wakes at the 102nd check"},
        };
        for (auto& k : cases) {
            unsigned at = sleep_counting(k.ms);
            if (!check(at == k.check, k.what)) {
                debug_print("  woke at check ");
                debug_number(at);
                debug_print("\n");
            }
        }
    }

    void idle_sleep() {
        clock.idle_arrivals = clock.other_arrivals = 0;
        clock.someone_else_active = false;
        clock.watched = this;
        sleep_for(100);
        clock.watched = nullptr;
        // About 51 arrivals; a starved QEMU delivers late ticks in bursts, so a few may
        // land in the epilogue of the one before.
        if (!check(clock.idle_arrivals >= 40 && clock.other_arrivals * 4 <= clock.idle_arrivals,
                   "a single sleeping thread leaves the processor idling, guard free")) {
            debug_print("  arrivals idling ");
            debug_number(clock.idle_arrivals);
            debug_print(", elsewhere ");
            debug_number(clock.other_arrivals);
            debug_print("\n");
        }
        check(!clock.someone_else_active && organizer.active() == static_cast<Entrant*>(this),
              "and is dispatched to itself when it wakes");
    }

    // Every 1 ms sleep winds a bell due at the next check; it must not take that check
    // away from the bells behind it.
    void beside_a_one_ms_loop() {
        organizer.ready(looper);
        unsigned ticks = clock.ticks();
        unsigned at = sleep_counting(100);
        ticks = clock.ticks() - ticks;
        int loops = looper.loops;
        if (!check(
                at == 51 && loops > 0 && loops < 1000,
                "sleep_for(100) wakes at the 51st check beside a thread looping on sleep_for(1)"))
            debug_print("  late:");
        else
            debug_print("  figures:");
        debug_print(" woke at check ");
        debug_number(at);
        debug_print(", ");
        debug_number(ticks);
        debug_print(" clock ticks, the looper slept ");
        debug_number(loops);
        debug_print(" times meanwhile\n");
        while (looper.loops < 1000)
            sleep_for(10);
    }

    void one_ring_wakes_all() {
        Counting_Buzzer shared;
        fall_asleep_in(shared, b, c);
        check(b.waiting_in() == &shared && c.waiting_in() == &shared,
              "two threads sleep in one unarmed buzzer");
        shared.set(20);
        sleep_for(100);
        check(shared.rings == 1 && log_is("BC"),
              "one ring wakes both, in the order they fell asleep");
        fall_asleep_in(shared, c, b);
        shared.set(20);
        sleep_for(100);
        check(shared.rings == 2 && log_is("CB"), "the other way round: C first, then B");
    }

    void destroying_wakes() {
        Noting_Bell early, late;
        unsigned start;
        {
            Counting_Buzzer doomed;
            fall_asleep_in(doomed, b, c);
            {
                Secure section;
                start = clock.checks;
                bellringer.add(&early, 20);
                doomed.Buzzer::set(100);
                bellringer.add(&late, 60);
            }
            check(early.next == static_cast<Bell*>(&doomed) && doomed.next == &late,
                  "the armed buzzer's bell stands between the others");
        }
        check(early.next == &late, "destroying the armed buzzer takes its bell out");
        sleep_for(200);
        check(log_is("BC"), "destroying an armed buzzer wakes its sleepers in order");
        check(early.rang_at - start == 20 && late.rang_at - start == 60,
              "and its cancelled bell moves neither the bell before nor the one after");

        {
            Counting_Buzzer idle_room;
            fall_asleep_in(idle_room, c, b);
        }
        sleep_for(10);
        check(log_is("CB"), "destroying a disarmed buzzer only wakes the sleepers");
    }

    void action() override {
        timed_sleeps();
        idle_sleep();
        beside_a_one_ms_loop();
        one_ring_wakes_all();
        destroying_wakes();
        finish();
    }
} tester;

} // namespace

void kernel_main() {
    clocked_start(tester, clock);
}
