"""A game of Rowbreaker in QEMU whose every key and every look falls at a set time of the
machine's own clock, so that two runs show the same boards, scores and time bars.

The clock chip starts at a fixed date and runs on QEMU's instruction counter, which follows
the host's clock while the processor halts and stands still while the machine is stopped.
The machine is stopped except while it runs to the next set time. The game's time comes in
tenths of a second: its pauses are multiples of 100 ms, its period 500 ms, and a refill
seeds its stones from the clock's second. So keys go in halfway through a tenth of the
clock's second (a slot), where a key late by a few milliseconds still finds the same second
and the same period, and looks fall on the slots' edges, halfway between the game's steps.
"""
import math
import time

from tools.machines import symbols
from tools.machines.machine import Machine
from tools.machines.product import QUESTION
from tools.player.player import State

CLOCKS = ["-icount", "shift=0", "-rtc", "base=2027-01-04T12:00:00,clock=vm"]
# The clock's time (hour, minute, second) at which the slots begin: the introduction shows
# well before, and the game's seeds depend on the clock's time, not on when it showed.
START = (12, 0, 2)
SLOT = symbols.TICKS_PER_SECOND / 10
# Slots in a period of the game's first level (500 ms).
PERIOD_SLOTS = 5
# The selected frame changes colour every 256 ticks, five slots: keys keep this many ticks
# from that edge.
BLINK_MARGIN = 12
# Ticks a step in the search for a second's beginning; the most that a key or a look may
# come late (half the margin the slots leave); the most the ticks may drift from the seconds.
COARSE = 16
LATE = 10
DROPPED = 4
NUMBERS = {"time_left": "game.updater.time_left", "lines": "game.updater.lines_eliminated",
           "lock": "screen_lock.value", "ticks": "rtc.tick_count"}


class Clocked:
    film = None  # film(machine, slot), when set, is called at every look

    def __init__(self, kernel):
        self.m = Machine(kernel=kernel, extra=CLOCKS)
        self.spots = dict(zip(NUMBERS, symbols.lookup(kernel, *NUMBERS.values())))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.m.close()

    def read(self, name):
        address, size = self.spots[name]
        return int.from_bytes(self.m.memory(address, size), "little", signed=name != "ticks")

    def second(self):
        t = self.m.command("qom-get", path="/machine", property="rtc-time")
        return (t["tm_hour"], t["tm_min"], t["tm_sec"])

    def run_to(self, tick, late=None):
        """Lets the stopped machine run until its tick count reaches tick, and fails if it
        ran more than late ticks beyond: a host that slow would change the pictures."""
        deadline = time.monotonic() + 60
        while True:
            left = tick - self.read("ticks")
            if left <= 0:
                if late is not None and -left > late:
                    raise AssertionError("the machine ran %d ticks beyond tick %d" % (-left, tick))
                return
            if self.m.exited() or time.monotonic() > deadline:
                raise AssertionError("the machine's clock did not reach tick %d" % tick)
            # While the processor halts, the machine's clock follows the host's; the last
            # ticks come in short runs, since a sleeping host wakes late.
            self.m.command("cont")
            time.sleep((left - 2 if left > 4 else 0.25) / symbols.TICKS_PER_SECOND)
            self.m.command("stop")

    def begin(self):
        """Waits for the introduction and finds where the clock's seconds begin."""
        self.m.wait_for_text(QUESTION, timeout=60)
        self.m.command("stop")
        if self.second() >= START:
            raise AssertionError("the introduction came after %02d:%02d:%02d" % START)
        coarse = self.second_start(START, COARSE)
        after = START[:2] + (START[2] + 1,)
        start = self.second_start(after, 1, coarse + symbols.TICKS_PER_SECOND - 3 * COARSE)
        if not coarse - 3 * COARSE < start - symbols.TICKS_PER_SECOND <= coarse + 2:
            raise AssertionError("the clock's seconds do not come every 512 ticks")
        offset = SLOT / 2
        blink = (start + offset) % SLOT
        if min(blink, SLOT - blink) < BLINK_MARGIN:
            offset += BLINK_MARGIN if blink < SLOT / 2 else -BLINK_MARGIN
        self.origin = start + offset
        self.n = int((self.read("ticks") - self.origin) / SLOT) + 1
        self.last_key = None
        self.period = None  # a slot in which the game's clock ticked, once known
        self.looked = None
        return self.look()

    def check_clock(self):
        """Fails if the tick count has fallen behind the clock's seconds since begin(): the
        clock chip drops ticks that a busy host makes it miss, and then the slots no longer
        keep the game's steps apart."""
        edge = self.origin - SLOT / 2  # where a second began
        ahead = 3 * COARSE  # ticks before the edge, for a drift either way
        edge += math.ceil((self.read("ticks") + ahead - edge) / symbols.TICKS_PER_SECOND) \
            * symbols.TICKS_PER_SECOND
        for _ in range(3):
            try:
                self.run_to(int(edge) - ahead, COARSE)
            except AssertionError:  # the host woke too late to see this edge
                edge += symbols.TICKS_PER_SECOND
                continue
            h, m, s = self.second()
            behind = self.second_start((h, m, s + 1), 1) - edge
            if abs(behind) > DROPPED:
                raise AssertionError("the ticks drifted %d from the clock's seconds (a busy "
                                     "host); run again" % behind)
            return
        raise AssertionError("the host was too busy to see a second begin; run again")

    def second_start(self, second, step, tick=0):
        """The tick count, to within step, at which the clock's time reaches second."""
        self.run_to(tick)
        while self.second() < second:
            self.run_to(self.read("ticks") + step)
        return self.read("ticks")

    def look(self):
        """Runs to the end of the next slot and reads the screen and the game's numbers."""
        self.n += 1
        self.run_to(int(self.origin + SLOT * self.n + SLOT / 2), LATE)
        numbers = {name: self.read(name) for name in ("time_left", "lines", "lock")}
        last, self.looked = self.looked, (self.n, numbers)
        if last and last[0] == self.n - 1 and numbers["lines"] == last[1]["lines"] and \
                numbers["time_left"] == last[1]["time_left"] - 1:
            self.period = self.n
        self.numbers = numbers
        self.state = State(self.m.cells())
        if self.film:
            self.film(self.m, self.n)
        return self.state

    def key(self, name, pause=0.0, swap=False):
        """Sends the key at the first slot at least pause seconds after the last key; in a
        game, once its clock has been seen ticking, and not in a slot in which it ticks."""
        earliest = 0 if self.last_key is None else self.last_key + pause * 10
        while True:
            n = self.n + 1
            if n >= earliest and (not self.state.in_game or self.period is not None and
                                  (n - self.period) % PERIOD_SLOTS != 0):
                break
            self.look()
        tick = int(self.origin + SLOT * n)
        self.run_to(tick, LATE)
        self.m.command("cont")
        self.m.send_keys(name)
        self.m.command("stop")
        self.run_to(tick, LATE)
        self.last_key = n
        self.n = n - 1
        if swap:
            # The move holds the game's clock: its period comes anew once the move is done.
            self.period = None
        return self.look()

    def until(self, want, what, slots=200):
        """Looks slot by slot until want(State) holds."""
        for _ in range(slots):
            if want(self.state):
                return self.state
            self.look()
        raise AssertionError("the game did not show %s within %d slots" % (what, slots))

    def settled(self):
        """A complete board that no move holds any longer."""
        return self.until(lambda s: s.complete and not s.selected and self.numbers["lock"] == 1,
                          "a settled board")
