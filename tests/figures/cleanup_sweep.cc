// How long the clean-up of a new board takes at every second of a day, on the host with
// the simulated clock chip: the board is filled, then cleared line by line until none is
// left. Within one second every refill begins with the same stones, so a board whose
// cleared line comes back at once is cleared again and again until the second changes;
// more than 2000 clearings in one second are taken for that, and the clock moves on.
// Prints figures for a clock in BCD and one in binary; judges nothing.
#include <cstdio>

#include "game/screenupdater.h"
#include "tests/sim/port_bus.h"
#include "tests/sim/rtc_chip.h"
#include "threads/stack.h"

namespace {
constexpr int repeating = 2000;

Stack<4096> stack;

struct Sweep {
    long boards = 0, clearings = 0;
    int worst = 0, worst_at = 0, repeated = 0, worst_seconds = 0, worst_seconds_at = 0;
    int histogram[8] = {}; // clearings 0, 1, 2-3, 4-7, ... 64 and more
};

void print_time(int t) {
    std::printf("%02d:%02d:%02d", t / 3600, t / 60 % 60, t % 60);
}
} // namespace

int main() {
    RTC_Chip chip;
    Attached attached(chip);
    Screenupdater updater(stack.top());
    for (bool bcd : {true, false}) {
        auto set_time = [&](int t) {
            auto encode = [bcd](int v) { return bcd ? v / 10 * 16 + v % 10 : v; };
            chip.regs[4] = static_cast<unsigned char>(encode(t / 3600));
            chip.regs[2] = static_cast<unsigned char>(encode(t / 60 % 60));
            chip.regs[0] = static_cast<unsigned char>(encode(t % 60));
        };
        Sweep s;
        for (int t = 0; t < 86400; t++) {
            set_time(t);
            updater.fill_board();
            int seconds = 0, total = 0;
            for (;;) {
                int n = 0;
                while (n < repeating && updater.find_line(false))
                    n++;
                total += n;
                if (n < repeating)
                    break;
                seconds++;
                set_time((t + seconds) % 86400);
            }
            port_bus().clear_log();
            if (seconds > 0) {
                s.repeated++;
                if (seconds > s.worst_seconds) {
                    s.worst_seconds = seconds;
                    s.worst_seconds_at = t;
                }
                continue;
            }
            s.boards++;
            s.clearings += total;
            if (total > s.worst) {
                s.worst = total;
                s.worst_at = t;
            }
            int bucket = 0;
            while (bucket < 7 && total >= (1 << bucket))
                bucket++;
            s.histogram[bucket]++;
        }
        std::printf("clock in %s: %ld of 86400 new boards are clean within their second, "
                    "after %.2f clearings on average, %d at most (",
                    bcd ? "BCD" : "binary", s.boards, double(s.clearings) / s.boards, s.worst);
        print_time(s.worst_at);
        std::printf(")\n  clearings 0 / 1 / 2-3 / 4-7 / 8-15 / 16-31 / 32-63 / 64+:");
        for (int n : s.histogram)
            std::printf(" %d", n);
        std::printf("\n  %d boards repeat a line until the second changes; the longest needs %d "
                    "changes of the second (",
                    s.repeated, s.worst_seconds);
        print_time(s.worst_seconds_at);
        std::printf(")\n");
    }
}
