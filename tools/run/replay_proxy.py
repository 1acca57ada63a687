"""make replay-gdb's remote end: speaks gdb's remote protocol on its input and output and
passes every packet to one QEMU replaying the record (the main replay) and its answers
back, but for the reverse steps, which it carries out with spare replays parked behind the
main one (tools/run/replay_ladder.py):

- bs (reverse-stepi) at count T: the nearest spare at or before T-1 runs to T-1 and
  becomes the main replay;
- bc (reverse-continue) at count T: the nearest spare runs on to T with gdb's breakpoints
  and watchpoints, noting where it stops; a second spare follows it to those stops, and
  the last one before T is the answer (with no stop there, the spares further back look
  in turn, and with none since the start the answer is the start). Going backwards a
  watchpoint stops before the write that met it, as gdb expects: gdb compares the value
  there with the one it left, and goes on where they are alike.

Where no spare serves, a new replay from the record's start does, at the record's pace;
a step whose spare fails is left to QEMU's own reverse execution, with a line that says
so.

    python3 -m tools.run.replay_proxy RECORD"""
import select
import sys
import time

from tools.machines.tidy import keep_tidy
from tools.run import replay
from tools.run.remote_packets import INTERRUPT, Link
from tools.run.replay_ladder import Ladder
from tools.run.replay_process import Replay_Process

STOPS = b"TSWX"  # the first letters of stop replies
OWN_WAY = "A spare replay failed: QEMU's own reverse execution replays from the start"


def resumes(packet):
    return packet[:1] in (b"c", b"s", b"C", b"S") or packet.startswith(b"vCont;")


class Proxy:
    def __init__(self, folder, record):
        self.gdb = Link(0, 1)
        self.ladder = Ladder(folder, record)
        self.main = Replay_Process(folder, record)
        self.ladder.start(self.main)
        self.setup = {}  # what gdb set up on the stub: qSupported, Hg, Hc, by kind
        self.points = {}  # breakpoints and watchpoints: Z packets by their arguments
        self.scanned = None  # (low, high, stops): the stops between, for the points now
        self.killed = False

    def close(self):
        self.ladder.close()
        self.main.close()

    def run(self):
        while True:
            ready = select.select([self.gdb, self.main.link], [], [])[0]
            if self.gdb in ready:
                if not self.gdb.fill(0):
                    return
                while (packet := self.gdb.take()) is not None:
                    self.from_gdb(packet)
            if self.main.link in ready:
                if not self.main.link.fill(0):
                    if not self.killed:
                        time.sleep(0.2)  # for QEMU's last words
                        sys.stderr.write("The replay has ended: %s\n" % self.main.said())
                    return
                while (packet := self.main.link.take()) is not None:
                    if packet[:1] in STOPS:
                        if self.ladder.held:
                            self.ladder.set_main(self.main)
                        else:
                            self.ladder.main_stopped()
                    self.gdb.send(packet)

    def from_gdb(self, packet):
        if packet == INTERRUPT:
            return self.main.link.send_raw(INTERRUPT)
        if packet == b"QStartNoAckMode":
            self.gdb.send(b"OK")
            self.gdb.ack = False
            return
        if packet in (b"bs", b"bc"):
            self.ladder.reversing = True
            try:
                return (self.reverse_step if packet == b"bs" else self.reverse_continue)()
            except (OSError, RuntimeError) as failed:
                sys.stderr.write("%s (%s)\n" % (OWN_WAY, failed))
                return self.pass_on(packet)
            finally:
                self.ladder.reversing = False
        if packet.startswith(b"qSupported"):
            self.setup[b"q"] = packet
        elif packet[:2] in (b"Hg", b"Hc"):
            self.setup[packet[:2]] = packet
        elif packet[:1] in b"Zz" and packet[1:2].isdigit():
            self.scanned = None
            if packet[:1] == b"Z":
                self.points[packet[1:]] = packet
            else:
                self.points.pop(packet[1:], None)
        elif resumes(packet):
            self.ladder.main_resumed()
        elif packet == b"k" or packet.startswith(b"vKill"):
            self.killed = True
        self.main.link.send(packet)

    def pass_on(self, packet):
        """QEMU's own reverse execution, from the record's start."""
        self.ladder.hold()
        self.main.link.send(packet)

    def set_up(self, process):
        """The session gdb set up on the main replay, on another one; its stop reply. The
        stub removes every breakpoint when asked for the stop reply (gdb asks when it
        connects): the points come after it."""
        for packet in self.setup.values():
            process.link.request(packet)
        stop = process.link.request(b"?")
        for packet in self.points.values():
            process.link.request(packet)
        return stop

    def promote(self, process):
        """Makes a replay, stopped, the one gdb sees; its stop reply."""
        stop = self.set_up(process)
        old, self.main = self.main, process
        self.ladder.set_main(process)
        old.close()
        return stop

    def reverse_step(self):
        target = self.main.icount() - 1
        spare = self.ladder.take(target) or self.ladder.fresh()
        spare.go_to(target)
        # As the stub answers a step: a trap, with the thread's part of its stop reply.
        self.gdb.send(b"T05" + self.promote(spare)[3:])

    def reverse_continue(self):
        count, reply, follower = self.last_stop_before(self.main.icount())
        follower.wait()
        follower.go_to(count)
        stop = self.promote(follower)
        # With no stop at all it goes back to the record's start.
        self.gdb.send(reply or b"T05" + stop[3:])

    def last_stop_before(self, end):
        """The count and stop reply of the last stop at a breakpoint or watchpoint before
        count end, and a replay stopped at or before it; with no stop since the record's
        start, count 0 and no reply."""
        low, high, stops = self.scanned or (end, end, [])
        if not low <= end <= high:
            low, stops = end, []
        stops = [s for s in stops if s[0] < end]
        self.scanned = (low, end, stops)
        if stops:
            return stops[-1] + (self.ladder.take(stops[-1][0]) or self.ladder.fresh(),)
        if low == 0:
            return 0, None, self.ladder.take(0) or self.ladder.fresh()
        # The spares from the nearest back, each looking in the stretch up to the one
        # before; past the last one, a replay from the start.
        scout = self.ladder.take(low - 1) or self.ladder.fresh()
        while True:
            start = scout.icount()
            follower = self.ladder.take(start) or self.ladder.fresh()
            found = self.scan(scout, low, follower)
            scout.close()
            self.scanned = (start, end, found + self.scanned[2])
            if found:
                return found[-1] + (follower,)
            if start == 0:
                return 0, None, follower
            scout, low = follower, start

    def scan(self, scout, end, follower):
        """Runs scout on to count end with gdb's points set, and returns its stops before
        end, each (count, reply); follower, if any, follows it from stop to stop."""
        stops = []
        if scout.icount() >= end:
            return stops
        self.set_up(scout)
        scout.break_at(end)
        while True:
            reply = scout.resume(b"c", follower)
            count = scout.icount()
            if count >= end or not reply.startswith(b"T05"):
                return stops
            stops.append((count - (b"watch:" in reply), reply))
            if follower and follower.stopped():
                follower.run_to(stops[-1][0])
            # Off the breakpoint first: the stub would stop there again at once.
            reply = scout.resume(b"s", follower)
            count = scout.icount()
            if count >= end:
                return stops
            if b"watch:" in reply:
                stops.append((count - 1, reply))


def main(args):
    if len(args) != 1:
        sys.exit(__doc__)
    keep_tidy()
    folder, record = replay.load(args[0])
    proxy = Proxy(folder, record)
    try:
        proxy.run()
    except KeyboardInterrupt:
        pass
    finally:
        proxy.close()


if __name__ == "__main__":
    main(sys.argv[1:])
