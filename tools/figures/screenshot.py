"""Saves screendumps of the product image in QEMU: with `boot`, a PNG held where the boot
screen is complete (just before the system start draws over it); with `game`, a PNG of a
game in progress, played for a few moves, with a stone selected; with `play`, an animated
GIF of two moves played at the game's own pace. The games run on a clock that starts at a
fixed date, with keys and looks at set times of it (tools/figures/clocked.py): a second run
makes the same files."""
import os
import sys

from PIL import Image, ImageSequence

from tools.figures.clocked import Clocked
from tools.machines.machine import Machine
from tools.machines.tidy import keep_tidy
from tools.player import player, rules

# The machine's time between two keys of the player, as a person plays, in seconds.
KEY_PAUSE = 0.35
# Slots of a tenth of a second that the film shows before, between and after the moves.
SHOWN = 6
MOVES = 2
LARGEST = 1 << 20


def picture(w, h, rgb):
    return Image.frombytes("RGB", (w, h), rgb)


def shot(m):
    return m.screendump(os.path.join(m.dir, "shot.ppm"))


def save(screendump, out):
    w, h, rgb = screendump
    picture(w, h, rgb).save(out, optimize=True)
    print("wrote %s (%dx%d)" % (out, w, h))


def boot(kernel, out):
    with Machine(kernel=kernel, stop_at="start_system") as m:
        m.wait_stopped()
        save(shot(m), out)


def walk(c, state, to, keys, pause=0.0):
    """Moves the cursor there the short way round, a key at a time."""
    while state.cursor != to:
        key = player.towards(state.cursor, to)
        want = player.stepped(state.cursor, key)
        c.key(keys[key], pause)
        state = c.until(lambda s: s.cursor == want, "the cursor at %s" % (want,))
    return state


def swap(c, a, b, keys, pause=0.0):
    """Walks to a, selects it and swaps it with b; returns the settled state."""
    walk(c, c.state, a, keys, pause)
    c.key(keys["select"], pause)
    c.until(lambda s: s.selected, "the stone selected")
    # The panel shows the lines at the game's next period: the count in memory at once.
    lines = c.numbers["lines"]
    c.key(keys[player.direction(a, b)], pause, swap=True)
    state = c.settled()
    if c.numbers["lines"] <= lines:
        raise AssertionError("the swap %s-%s cleared no line" % (a, b))
    return state


def start(c, chosen):
    """Starts a game, and the next one until chosen(State) finds a move on its board."""
    c.begin()
    while True:
        c.key("s")
        state = c.settled()
        if chosen(state) is not None:
            return state
        c.key("esc")
        c.until(lambda s: c.m.row_text(11, s.cells).startswith("(t)astenbelegung"),
                "the introduction")


def game(kernel, out):
    with Clocked(kernel) as c:
        state = start(c, lambda s: rules.line_swaps(s.board) or None)
        for _ in range(6):
            swaps = rules.line_swaps(state.board)
            if not swaps:
                break
            state = swap(c, *swaps[len(swaps) // 2], player.DEFAULT_KEYS)
        walk(c, state, (3, 4), player.DEFAULT_KEYS)
        c.key(player.DEFAULT_KEYS["select"])
        c.until(lambda s: s.selected and s.cursor is not None, "the selected frame")
        taken = shot(c.m)
        c.check_clock()
    save(taken, out)


class Film:
    """A screendump at every look of a Clocked game, a slot apart on the machine's clock; a
    picture like the last one only makes the last last longer."""

    def __init__(self):
        self.frames = []  # [rgb, slots shown]

    def __call__(self, m, slot):
        w, h, rgb = m.screendump(os.path.join(m.dir, "frame.ppm"))
        self.size = w, h
        if self.frames and self.frames[-1][0] == rgb:
            self.frames[-1][1] += 1
        else:
            self.frames.append([rgb, 1])

    def durations(self):
        """Each frame's delay in milliseconds: a slot is a tenth of a second."""
        return [100 * slots for _, slots in self.frames]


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


def film_for(c, slots):
    for _ in range(slots):
        c.look()


def play(kernel, out):
    with Clocked(kernel) as c:
        start(c, chosen_swap)
        film = c.film = Film()
        film_for(c, SHOWN)
        for _ in range(MOVES):
            move = chosen_swap(c.state)
            if move is None:
                break
            swap(c, *move, player.DEFAULT_KEYS, KEY_PAUSE)
            film_for(c, SHOWN)
        c.film = None
        c.check_clock()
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
