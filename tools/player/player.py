"""A Rowbreaker player: reads the game from the text screen of a Machine and plays it
through QEMU's keys, one key at a time, each only once the game has answered the last.
On a held machine (Machine(fast=True)) it reads and decides while the machine is stopped,
which runs only while the player waits for the game's answer: a clock faster than the
player costs it no time.

The screen holds the board at columns 17 + 6c, rows 1 + 3r (4 x 2 cells a stone), the
cursor frame around one stone, level, score and lines in the panel on the right and the
time bar in columns 7-8, rows 4-23. A stone's kind is its colour; kinds 0 and 1 have
glyphs of their own (192-199, 200-207), kinds 2-6 share the plain tile (208-211 around
full blocks), and without a VGA font every stone is full blocks (219).
"""
import collections
import time

from tools.machines import product, symbols
from tools.player import rules

COLOURS = {14: 0, 12: 1, 11: 2, 15: 3, 9: 4, 10: 5, 13: 6}
GLYPHS = {0: list(range(192, 200)), 1: list(range(200, 208))}
PLAIN = [208, 219, 219, 209, 210, 219, 219, 211]
BROWN, BLUE, GREEN = 6, 1, 2
# The game's numbers in guest memory, and the machine's clock.
NUMBERS = collections.OrderedDict([
    ("delay", "game.updater.delay"), ("lines", "game.updater.lines_eliminated"),
    ("score", "game.updater.score"), ("level", "game.updater.level"),
    ("time_left", "game.updater.time_left"), ("lock", "screen_lock.value"),
    ("ticks", "rtc.tick_count")])
Numbers = collections.namedtuple("Numbers", list(NUMBERS))
# QEMU key names of the default keys: up, down, left, right, select.
DEFAULT_KEYS = {"up": "up", "down": "down", "left": "left", "right": "right", "select": "spc"}
# The cursor's steps; it wraps round at the board's edges.
STEPS = {"right": (1, 0), "left": (-1, 0), "down": (0, 1), "up": (0, -1)}


def stepped(cursor, direction):
    return tuple((p + d) % 8 for p, d in zip(cursor, STEPS[direction]))


def towards(cursor, target):
    """The direction of the cursor's next step to target the short way round, columns
    first."""
    dc, dr = (target[0] - cursor[0]) % 8, (target[1] - cursor[1]) % 8
    if dc:
        return "right" if dc <= 4 else "left"
    return "down" if dr <= 4 else "up"


def direction(a, b):
    """The direction from a stone to its neighbour b."""
    return next(d for d, step in STEPS.items() if step == (b[0] - a[0], b[1] - a[1]))


def stone_at(cells, column, row):
    """Kind of the stone in a board cell, -1 for a blank cell, None for anything else."""
    x, y = 17 + 6 * column, 1 + 3 * row
    stone = [cells[80 * (y + i // 4) + x + i % 4] for i in range(8)]
    if all(c == (0, 0) for c in stone):
        return -1
    attrs = {a for _, a in stone}
    if len(attrs) != 1 or attrs.pop() not in COLOURS:
        return None
    kind = COLOURS[stone[0][1]]
    chars = [c for c, _ in stone]
    if chars == GLYPHS.get(kind, PLAIN) or chars == [219] * 8:
        return kind
    return None


def frame_colour(cells, column, row):
    """Colour of the frame around a board cell, or None when it has no complete frame."""
    x, y = 17 + 6 * column, 1 + 3 * row
    ring = [(x + k, y - 1, 220) for k in range(-1, 5)] + [(x + k, y + 2, 223) for k in range(-1, 5)]
    ring += [(x - 1, y + k, 219) for k in (0, 1)] + [(x + 4, y + k, 219) for k in (0, 1)]
    colours = {cells[80 * cy + cx][1] for cx, cy, _ in ring}
    # Frames of vertical neighbours share a row; a shared cell holds the other's edge.
    if len(colours) == 1 and all(cells[80 * cy + cx][0] == ch for cx, cy, ch in ring):
        colour = colours.pop()
        return colour if colour in (BROWN, BLUE, GREEN) else None
    return None


def number(text):
    """A field of the panel: blank is 0 (numbers are drawn without zero fill), a minus sign
    stands at the field's left end; None when the field holds no number."""
    text = text.replace(" ", "")
    try:
        return int(text) if text else 0
    except ValueError:
        return None


class State:
    """One reading of the screen."""

    def __init__(self, cells):
        self.cells = cells
        self.board = [[stone_at(cells, c, r) for r in range(8)] for c in range(8)]
        frames = [(c, r, frame_colour(cells, c, r)) for c in range(8) for r in range(8)]
        frames = [f for f in frames if f[2] is not None]
        self.cursor = (frames[0][0], frames[0][1]) if len(frames) == 1 else None
        self.selected = len(frames) == 1 and frames[0][2] in (BLUE, GREEN)
        row = lambda y, a, b: product.text_at(cells, a, y, b + 1 - a)
        self.labels = tuple(product.text_at(cells, x, y, len(t)) for x, y, t in product.LABELS)
        self.level = number(row(1, 78, 79))
        self.score = number(row(4, 65, 79))
        self.lines = number(row(7, 71, 79))
        half_rows = 0
        for k in range(20):
            ch = cells[80 * (23 - k) + 7][0]
            half_rows += 2 if ch == 219 else 1 if ch == 220 else 0
        # time_left / 3, truncated: the bar shows time_left to within 3 units.
        self.time_bar = half_rows

    @property
    def in_game(self):
        return self.labels == tuple(text for _, _, text in product.LABELS)

    @property
    def complete(self):
        """A whole board of known stones and one cursor frame: a settled game screen."""
        return self.in_game and self.cursor is not None and all(
            k is not None and k >= 0 for column in self.board for k in column)

    def band(self):
        """The blue band of LEVEL UP and GAME OVER across rows 7 to 17."""
        band = product.BAND_COLOUR
        return all(self.cells[80 * 7 + x] == (223, band) and self.cells[80 * 17 + x] == (220, band)
                   for x in range(80))


class Player:
    def __init__(self, machine, keys=None, key_pause=0.0, elf=None):
        """elf: the image that runs, whose game numbers numbers() reads from memory."""
        self.m = machine
        self.keys = dict(DEFAULT_KEYS, **(keys or {}))
        self.key_pause = key_pause
        self.elf = elf
        # The last reading that showed the band of a level rise or GAME OVER.
        self.band = None
        # With elf: the numbers right before the last swap and once it had settled.
        self.move_numbers = None

    def numbers(self, timeout=30):
        """The game's numbers exactly, read with the machine stopped while nobody holds the
        screen lock, so that no period and no move is half done."""
        spots = symbols.lookup(self.elf, *NUMBERS.values())
        deadline = time.monotonic() + timeout
        while True:
            held = self.m.held
            if not held:
                self.m.command("stop")
            try:
                raw = [self.m.memory(address, size) for address, size in spots]
            finally:
                if not held:
                    self.m.command("cont")
            values = Numbers(*[int.from_bytes(r, "little", signed=name not in ("delay", "ticks"))
                               for name, r in zip(NUMBERS, raw)])
            if values.lock == 1:
                return values
            assert time.monotonic() < deadline, "the screen lock stayed taken"
            self.m.let_run(0.01)

    def read(self):
        state = State(self.m.cells())
        if state.band():
            self.band = state
        return state

    def settled(self, timeout=30, stop=None):
        """The screen once a move has settled: complete and the same in two readings, with
        the panel redrawn twice since. The panel is the clock's to draw, once a period, after
        the game thread has let go of the screen; each period gives a point, so a new score
        shows a redraw. The first redraw shows the move's points; time above the full bar
        turns into points after it is drawn, so only the second shows those. A reading for
        which stop() is true ends the wait at once and is returned."""
        def stable():
            first = self.read()
            if stop and stop(first):
                return first
            if not first.complete:
                return None
            self.m.let_run(0.05, 0.01)
            second = self.read()
            return second if second.complete and second.board == first.board else None
        # A held machine runs 10 ms between looks, as between the two readings: the
        # animations take many of them, and a later look is never too early.
        board = self.m.wait_for(stable, timeout=timeout, interval=0.02, slice=0.01,
                                what="a settled board")
        for _ in range(2):
            deadline = time.monotonic() + 10
            state = board
            # A redraw comes once a period: a held machine may run longer between looks.
            while time.monotonic() < deadline and state.score == board.score:
                self.m.let_run(0.02, 0.01)
                state = self.read()
                if state.board != board.board:
                    return state if stop and stop(state) else self.settled(timeout, stop)
            if state.score != board.score:
                board = self.m.wait_for(stable, timeout=timeout, interval=0.02, slice=0.01,
                                        what="a settled board")
        return board

    def press(self, name, until, timeout=30, what=None):
        """One key, then wait until the screen answers (until(State) is true)."""
        self.m.send_keys(self.keys.get(name, name))
        state = self.m.wait_for(lambda: (lambda s: s if until(s) else None)(self.read()),
                                timeout=timeout, interval=0.01,
                                what=what or "the answer to " + name)
        if self.key_pause:
            self.m.let_run(self.key_pause)
        return state

    def move_cursor(self, direction):
        start = self.read().cursor
        want = stepped(start, direction)
        return self.press(direction, lambda s: s.cursor == want,
                          what="cursor from %s to %s" % (start, want))

    def walk_to(self, column, row):
        """Moves the cursor there the short way round, wrapping at the edges."""
        state = self.read()
        while state.cursor != (column, row):
            state = self.move_cursor(towards(state.cursor, (column, row)))
        return state

    def select(self):
        return self.press("select", lambda s: s.selected and s.cursor is not None,
                          what="the selected frame")

    def swap(self, a, b):
        """Walks to a, selects it and swaps it with its neighbour b; returns the settled
        state. The cursor stays on a."""
        self.walk_to(*a)
        self.select()
        start = self.numbers() if self.elf else None
        self.m.send_keys(self.keys[direction(a, b)])
        # The frame vanishes while the move is processed and comes back, unselected.
        self.m.wait_for(lambda: not self.read().selected, timeout=30, interval=0.01,
                        what="the swap to begin")
        after = self.settled()
        if self.elf:
            self.move_numbers = start, self.numbers()
        return after

    def line_swaps(self, state=None):
        return rules.line_swaps((state or self.read()).board)

    def restart(self):
        """Ends the game with Escape and starts the next: the way out of a board that has
        no line to make, which the rules allow (about one board in 200). Returns the new
        game's settled state."""
        self.m.send_keys("esc")
        self.m.wait_for(lambda: self.read().band(), timeout=30, what="GAME OVER")
        self.m.wait_for(lambda: self.m.row_text(11).startswith("(t)astenbelegung"), timeout=30,
                        what="the introduction")
        self.m.send_keys(self.keys.get("start", "s"))
        return self.settled(timeout=60)
