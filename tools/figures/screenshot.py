"""Saves screendumps of the product image in QEMU: with `boot`, a PNG held where the boot
screen is complete (just before the system start draws over it); with `game`, a PNG of a
game in progress, played for a few moves by tools/player/player.py, with a stone
selected; with `play`, an animated GIF of two moves played at the game's own pace."""
import os
import sys
import time

from PIL import Image, ImageSequence

from tools.machines import symbols
from tools.machines.machine import Machine
from tools.machines.tidy import keep_tidy
from tools.player import player, rules
from tools.player.player import Player, State

# The machine's time between two looks: the stones fall a character row every 100 ms.
STEP = 0.04
# The shortest a frame shows: browsers show a GIF frame of less than 20 ms for 100 ms, and
# 30 ms stay 20 ms or more once rounded to the GIF's hundredths of a second.
SHORTEST = 0.03
# The machine's time between two keys of the player, as a person plays.
KEY_PAUSE = 0.35
# The real-time clock's periodic interrupt on QEMU's virtual clock too, which stands still
# while the machine is stopped: a frame taken then costs the game no time.
PAUSED_CLOCKS = ["-rtc", "clock=vm"]
MOVES = 2
LARGEST = 1 << 20


def picture(w, h, rgb):
    return Image.frombytes("RGB", (w, h), rgb)


def save(m, out):
    w, h, rgb = m.screendump(os.path.join(m.dir, "shot.ppm"))
    picture(w, h, rgb).save(out, optimize=True)
    print("wrote %s (%dx%d)" % (out, w, h))


def boot(kernel, out):
    with Machine(kernel=kernel, stop_at="start_system") as m:
        m.wait_stopped()
        save(m, out)


def game(kernel, out):
    with Machine(kernel=kernel) as m:
        m.wait_for_text("(s)piel starten?", timeout=60)
        p = Player(m)
        m.send_keys("s")
        state = p.settled(timeout=60)
        for _ in range(6):
            swaps = p.line_swaps(state)
            if not swaps:
                break
            state = p.swap(*swaps[len(swaps) // 2])
        p.walk_to(3, 4)
        p.select()
        save(m, out)


class Film:
    """Screendumps of a machine that runs at its real pace, taken every STEP of its time
    while it is stopped, each with the time of the machine's clock at which it showed; a
    picture like the last one only makes the last last longer, and the last one gives way
    to the next if that comes less than SHORTEST after it."""

    def __init__(self, m):
        self.m = m
        self.frames = []
        self.take()

    def take(self):
        self.m.command("stop")
        try:
            self.end = symbols.clock_seconds(self.m, self.m.kernel)
            w, h, rgb = self.m.screendump(os.path.join(self.m.dir, "frame.ppm"))
            self.state = State(self.m.cells())
        finally:
            self.m.command("cont")
        self.size = w, h
        start = self.end
        if self.frames and start - self.frames[-1][1] < SHORTEST:
            start = self.frames.pop()[1]
        if not self.frames or self.frames[-1][0] != rgb:
            self.frames.append((rgb, start))

    def run(self, seconds, until=None):
        """Films that long of the machine's time, or until until(State) holds after it."""
        end = self.end + seconds
        while True:
            time.sleep(STEP)
            self.take()
            if self.end >= end and (until is None or until(self.state)):
                return self.state
            if self.end > end + 20:
                raise AssertionError("the game did not settle within 20 s")

    def key(self, name, want, what):
        self.m.send_keys(name)
        state = self.run(KEY_PAUSE)
        if not want(state):
            raise AssertionError("the game did not show " + what)
        return state

    def close(self):
        """The last look ends the film: a picture that it brought has not shown long yet."""
        if self.end - self.frames[-1][1] < SHORTEST:
            self.frames.pop()

    def durations(self):
        """Each frame's delay in the GIF's hundredths of a second, rounded from the start so
        that the delays add up to the machine's time."""
        start = self.frames[0][1]
        ends = [t for _, t in self.frames[1:]] + [self.end]
        marks = [0] + [round(100 * (t - start)) for t in ends]
        return [10 * (b - a) for a, b in zip(marks, marks[1:])]


def walk(film, state, to, keys):
    """Moves the cursor there the short way round, a key at a time."""
    while state.cursor != to:
        key = player.towards(state.cursor, to)
        want = player.stepped(state.cursor, key)
        state = film.key(keys[key], lambda s: s.cursor == want, "the cursor at %s" % (want,))
    return state


def distance(a, b):
    return sum(min((p - q) % 8, (q - p) % 8) for p, q in zip(a, b))


def chosen_swap(state):
    """A swap that makes a line with stones above it, a few steps from the cursor: the
    stones fall, and the walk is short."""
    moves = []
    for a, b in rules.line_swaps(state.board):
        line = rules.first_line(rules.swapped(state.board, a, b))
        for start, target in ((a, b), (b, a)):
            steps = distance(state.cursor, start)
            moves.append((line[1] == 0, abs(steps - 3), start, target))
    return min(moves)[2:] if moves else None


def play(kernel, out):
    with Machine(kernel=kernel, extra=PAUSED_CLOCKS) as m:
        m.wait_for_text("(s)piel starten?", timeout=60)
        p = Player(m)
        m.send_keys("s")
        state = p.settled(timeout=60)
        while chosen_swap(state) is None:
            state = p.restart()
        film = Film(m)
        state = film.run(0.6)
        for _ in range(MOVES):
            move = chosen_swap(state)
            if move is None:
                break
            a, b = move
            state = walk(film, state, a, p.keys)
            film.key(p.keys["select"], lambda s: s.selected, "the stone selected")
            lines = state.lines
            m.send_keys(p.keys[player.direction(a, b)])
            state = film.run(0.8, until=lambda s: s.complete and not s.selected)
            if state.lines <= lines:
                raise AssertionError("the swap %s-%s cleared no line" % (a, b))
            state = film.run(0.6)
        film.close()
        write_gif(out, film)


def write_gif(out, film):
    """The frames in the adapter's colours, exactly: a screen shows at most 16."""
    pictures = [picture(*film.size, rgb) for rgb, _ in film.frames]
    colours = set()
    for p in pictures:
        counts = p.getcolors(256)
        if counts is None:
            raise AssertionError("a screendump has more than 256 colours")
        colours.update(c for _, c in counts)
    palette = Image.new("P", (1, 1))
    palette.putpalette([v for c in sorted(colours) for v in c])
    frames = [p.quantize(palette=palette, dither=Image.Dither.NONE) for p in pictures]
    durations = film.durations()
    frames[0].save(out, save_all=True, append_images=frames[1:], duration=durations, loop=0)
    with Image.open(out) as gif:
        shown = [(f.convert("RGB").tobytes(), f.info["duration"])
                 for f in ImageSequence.Iterator(gif)]
    if shown != [(p.tobytes(), d) for p, d in zip(pictures, durations)]:
        raise AssertionError("%s does not show the screendumps as taken" % out)
    size = os.path.getsize(out)
    if size >= LARGEST:
        raise AssertionError("%s has %d bytes, more than %d" % (out, size, LARGEST))
    print("wrote %s (%dx%d, %d frames, %.1f s, %d colours, %d bytes)" % (
        out, film.size[0], film.size[1], len(frames), sum(durations) / 1000, len(colours), size))


def main():
    keep_tidy()
    kind, kernel, out = sys.argv[1:4]
    {"boot": boot, "game": game, "play": play}[kind](kernel, out)


if __name__ == "__main__":
    main()
