"""Host-side figures of the game and the demo: the host CPU QEMU uses while the game's
introduction waits, while a game runs untouched and while the demo runs untouched, beside
an image that only halts with interrupts off; the time from a key press (QMP send-key) to
its answer in text memory, for the game's cursor and the demo's banner; the time from S
to the complete board; the time from QEMU start to the first counter on the screen; the
stack high-water marks of the game's threads. Prints figures; never fails on them."""
import os
import re
import statistics
import time

from tools.machines import stacks
from tools.machines.machine import Machine
from tools.machines.paths import image
from tools.machines.product import (COUNTER, COUNTERS, QUESTION, QUESTION_ROW, banner_cells,
                                    rotated)
from tools.machines.tidy import keep_tidy
from tools.player.player import Player, State

PRESSES = 40

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def cpu_share(m, what, seconds=10):
    print("%s: measuring the host CPU QEMU uses for %d s ..." % (what, seconds), flush=True)
    c0, t0 = cpu_seconds(m.proc.pid), time.monotonic()
    time.sleep(seconds)
    return (cpu_seconds(m.proc.pid) - c0) / (time.monotonic() - t0)


def latency(m, key, answered, presses=PRESSES):
    """Seconds from send-key to the answer in text memory, for each of `presses` presses;
    answered(cells, i) tells whether press i has been answered."""
    times = []
    for i in range(presses):
        t0 = time.monotonic()
        m.send_keys(key, hold_ms=20)
        while not answered(m.cells(), i):
            if time.monotonic() - t0 > 10:
                raise AssertionError("no answer to press %d of %s" % (i, key))
        times.append(time.monotonic() - t0)
        time.sleep(0.05)
    return times


def spread(times, what="presses"):
    return "median %.1f ms, max %.1f ms over %d %s" % (
        1000 * statistics.median(times), 1000 * max(times), len(times), what)


def game_figures():
    elf = image("kernel.elf")
    with Machine(kernel=elf) as m:
        m.wait_for_text(QUESTION, timeout=60)
        time.sleep(1)
        share = cpu_share(m, "game: introduction waiting")
        print("game: introduction waiting: %.1f %% of one core" % (100 * share))
        p = Player(m)
        # S to the complete board, over several games: a fresh board's lines are cleared
        # with stones from the clock's second, so a clean-up may wait for the next second.
        starts = []
        for game in range(6):
            if game:
                m.send_keys("esc", hold_ms=20)
                m.wait_for(lambda: m.row_text(QUESTION_ROW).rstrip() == QUESTION, timeout=30,
                           what="the introduction")
            t0 = time.monotonic()
            m.send_keys("s", hold_ms=20)
            m.wait_for(lambda: p.read().complete, timeout=30, interval=0.002, what="the board")
            starts.append(time.monotonic() - t0)
        print("game: S to the complete board on screen: %s" % spread(starts, "games"))
        time.sleep(1)
        share = cpu_share(m, "game running untouched")
        print("game running untouched: %.1f %% of one core" % (100 * share))
        # The cursor walks right along row 0, wrapping; press i leaves it in column i + 1.
        cursor = lambda cells, i: State(cells).cursor == ((i + 1) % 8, 0)
        print("game: key to cursor frame on its new cell: %s" % spread(latency(m, "right", cursor)))
        for _ in range(3):
            state = p.settled()
            swaps = p.line_swaps(state)
            if swaps:
                p.swap(*swaps[0])
        print("game: stack high-water marks: %s" % stacks.report(stacks.high_water(m, elf)))


def main():
    keep_tidy()
    print("\nHost figures (wall-clock time on this machine, so they vary with its load):")
    game_figures()
    with Machine(kernel=image("demo.elf")) as m:
        x, y = COUNTERS[0]
        first = m.wait_for(lambda: re.match(COUNTER, m.row_text(y)[x:]), timeout=60,
                           interval=0.01, what="first counter")
        boot = time.monotonic() - m.started
        print("demo: first counter on screen %.2f s after QEMU start (%s)" % (boot, first.group()))
        time.sleep(2)
        share = cpu_share(m, "demo running untouched")
        print("demo running untouched: %.1f %% of one core" % (100 * share))
        banner = lambda cells, i: banner_cells(cells)[0][0] == ord(rotated(i + 1)[0])
        print("demo: key 2 to banner moved: %s" % spread(latency(m, "2", banner)))
    with Machine(kernel=image("halt.elf")) as m:
        time.sleep(2)
        share = cpu_share(m, "halting image (interrupts off)")
        print("halting image (interrupts off): %.1f %% of one core" % (100 * share))


if __name__ == "__main__":
    main()
