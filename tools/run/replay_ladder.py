"""Spare replays of a record, parked behind the replay that gdb sees, for reverse steps that
need not replay from the start. A replay keeps the record's pace (halted time passes as it
passed while recording), so a spare brought forward costs the recorded time between its
count and the one asked for, and one from the start costs the whole record: the spares
follow the main replay at a ladder of lags, measured in the record's time, and a keeper
thread moves them up and starts fresh ones in the place of those used."""
import bisect
import os
import threading
import time

from tools.run.replay_process import WAKE, Replay_Process

# Seconds of the record behind the main replay. Each reverse step uses up a spare (none
# can go back): the near ones serve a reverse-next's run of steps, the others the
# reverse-continues that look further back. While main stands the near ones wait at the
# instructions right before it. A host keeps them in this order, as many as fit.
NEAR_LAG = 0.2
KEPT_FIRST = (NEAR_LAG, 12.0, NEAR_LAG, 3.0, 0.5, NEAR_LAG, NEAR_LAG, NEAR_LAG, 6.0, 1.5)
LAGS = tuple(sorted(KEPT_FIRST))
# A replay that runs keeps about a third of a core busy (measured on QEMU 7.2): a host of
# fewer than four processors keeps the spares that fit beside the main replay.
REPLAYS_A_PROCESSOR = 3
TICK = 0.1


def lags_for(processors):
    return tuple(sorted(KEPT_FIRST[:REPLAYS_A_PROCESSOR * processors - 1]))


class Pace:
    """The record's time against its instruction count, from samples of a running replay
    (the machine's time is not at hand: the seconds are those the replay ran)."""

    def __init__(self):
        self.counts, self.seconds = [0], [0.0]

    def add(self, count, seconds):
        i = bisect.bisect_left(self.counts, count)
        if i < len(self.counts) and self.counts[i] == count:
            return
        # Samples that disagree with the new one on the order go: the pace is monotonic.
        low = i
        while low > 0 and self.seconds[low - 1] > seconds:
            low -= 1
        high = i
        while high < len(self.counts) and self.seconds[high] < seconds:
            high += 1
        self.counts[low:high] = [count]
        self.seconds[low:high] = [seconds]

    def seconds_at(self, count):
        i = bisect.bisect_right(self.counts, count) - 1
        if i + 1 >= len(self.counts):
            return self.seconds[i]
        c0, c1, s0, s1 = self.counts[i], self.counts[i + 1], self.seconds[i], self.seconds[i + 1]
        return s0 + (s1 - s0) * (count - c0) / (c1 - c0)

    def count_at(self, seconds):
        i = bisect.bisect_right(self.seconds, seconds) - 1
        if i < 0:
            return 0
        if i + 1 >= len(self.counts):
            return self.counts[i]
        c0, c1, s0, s1 = self.counts[i], self.counts[i + 1], self.seconds[i], self.seconds[i + 1]
        return int(c0 + (c1 - c0) * (seconds - s0) / (s1 - s0)) if s1 > s0 else c0


class Ladder:
    def __init__(self, folder, record, lags=None):
        self.folder, self.record = folder, record
        self.lags = lags or lags_for(len(os.sched_getaffinity(0)))
        self.near = self.lags.count(NEAR_LAG)
        self.pace = Pace()
        self.spares = []
        self.lock = threading.Lock()
        self.main = None
        self.main_seconds = 0.0  # the record's time where main's last run began
        self.resumed = None  # when main's run began, while it runs
        self.held = False  # while main runs backwards by itself
        self.reversing = False  # while the proxy runs a reverse step with spares
        self.ending = threading.Event()
        self.thread = None

    def start(self, main):
        self.set_main(main)
        self.thread = threading.Thread(target=self.keep, daemon=True)
        self.thread.start()

    def set_main(self, main):
        """main: the replay gdb sees, which stands at a count that the pace has seen."""
        with self.lock:
            self.main = main
            self.main_seconds = self.pace.seconds_at(main.icount())
            self.resumed = None
            self.held = False

    def hold(self):
        """While QEMU runs main backwards by itself (replaying from the start), its count
        says nothing of where it will stand: the ladder waits for set_main."""
        with self.lock:
            self.held = True

    def main_resumed(self):
        with self.lock:
            if self.resumed is None:
                self.resumed = time.monotonic()

    def main_stopped(self):
        with self.lock:
            if self.resumed is not None:
                self.main_seconds += time.monotonic() - self.resumed
                self.resumed = None

    def take(self, limit):
        """The spare nearest before or at count limit, stopped, out of the ladder; None if
        there is none."""
        with self.lock:
            for spare in self.spares:
                if spare.running:
                    spare.stop()
            behind = [s for s in self.spares if s.icount() <= limit]
            if not behind:
                return None
            spare = max(behind, key=lambda s: s.icount())
            self.spares.remove(spare)
            spare.link.drain()
            return spare

    def fresh(self):
        return Replay_Process(self.folder, self.record)

    def keep(self):
        ticks = 0
        while not self.ending.wait(WAKE):
            try:
                with self.lock:
                    self.wake()
                    ticks += 1
                    if self.held or ticks * WAKE < TICK:
                        continue
                    ticks = 0
                    self.tend()
                # New spares replay from the start: they wait while a reverse step's
                # replays run.
                if len(self.spares) < len(self.lags) and not self.reversing:
                    fresh = self.fresh()
                    with self.lock:
                        self.spares.append(fresh)
            except (OSError, RuntimeError):
                # A spare that failed goes at the next look; the others serve on.
                if self.ending.is_set():
                    return

    def wake(self):
        """Wakes the replays that run (replay_process.py says why)."""
        if self.held or self.resumed is not None:
            self.main.wake()
        for spare in self.spares:
            spare.stopped()  # asks a running one

    def tend(self):
        """Samples main's pace, moves each spare up to its place behind main and drops those
        that main's reverse steps have left ahead of it."""
        now = self.main.icount()
        if self.resumed is not None:
            self.pace.add(now, self.main_seconds + time.monotonic() - self.resumed)
        at = self.pace.seconds_at(now)
        for spare in list(self.spares):
            if not spare.alive():
                self.spares.remove(spare)
                spare.close()
                continue
            spare.link.drain()  # the stop replies its stops sent
            if now > 0 and spare.stopped() and spare.icount() >= now:
                self.spares.remove(spare)
                spare.close()
        self.spares.sort(key=lambda s: -s.icount())
        for i, (spare, lag) in enumerate(zip(self.spares, self.lags)):
            target = min(now - 1, self.pace.count_at(at - lag))
            if i < self.near and self.resumed is None:
                target = now - 1 - i
            # A replay cannot go faster than the record: a spare that stood while its
            # place moved on would fall back for good. A running one has its stop moved.
            if spare.stopped():
                spare.run_to(target)
            elif target > spare.icount():
                spare.break_at(target)

    def close(self):
        self.ending.set()
        if self.thread:
            self.thread.join(5)
        with self.lock:
            for spare in self.spares:
                spare.close()
            self.spares = []
