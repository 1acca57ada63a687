"""Soak, run with `make soak`: each part for SOAK_SECONDS of the machine's own time (default
3600, an hour), read from the guest's clock, on a machine whose time runs at the emulator's
speed and which is held while the host reads it (Machine(fast=True)):

- the demo under a storm of random key presses and releases, 2 to 30 ms of the machine's
  time apart. Every 30 s the storm pauses, all keys are released, and the machine must show
  no fault, counters that have advanced, the banner where the storm's 1 and 2 have moved
  it, the keyboard's ring read up to where the storm's keys have brought it, and a banner
  that still answers the key 2;
- the game played by tools/player/player.py, real moves mixed with random keys, over several
  games and level rises: no fault, no hang, no line standing once a move has settled, and
  score and lines of every move as tools/player/rules.py expects.

SOAK_REALTIME=1 runs the machine's time at the host's pace instead, as a real PC's, since
some faults show only when interrupts meet the host's timing. SOAK_RECORD=1 also records
each part with QEMU's record/replay (which keeps real-time pace) into
build/soak-records/: a passing part removes its record, a failing one keeps it and prints
the commands that replay it (tools/run/replay.py).

The random choices come from SOAK_SEED, by default the host's clock, and the seed is
printed. A seed does not repeat a soak: the storm spaces its keys by the host's clock, so
their count follows the host's pace, and the game's keys go in at the host's moments while
its boards come from the machine's clock, which starts at the host's time. Only a kept
record replays a soak exactly. A line of progress comes every
10 s of the host's time; the figures, stack high-water marks among them, at the end of each
part, also of a failing one."""
import contextlib
import os
import random
import re
import shutil
import time

import pytest

from tools.machines import product, stacks, symbols
from tools.machines.machine import Machine
from tools.machines.paths import BUILD, ROOT, image
from tools.machines.product import BANNER, COUNTERS, QUESTION, QUESTION_ROW, rotated
from tools.machines.tidy import keep_dir, keep_tidy, make_dir, remove_dir
from tools.player import rules
from tools.player.player import Player

SECONDS = float(os.environ.get("SOAK_SECONDS", "3600"))
RECORD = os.environ.get("SOAK_RECORD") == "1"
REALTIME = RECORD or os.environ.get("SOAK_REALTIME") == "1"
SEED = int(os.environ.get("SOAK_SEED") or time.time())
RECORDS = os.path.join(BUILD, "soak-records")
PROGRESS = 10
# Below this much of the machine's time a game soak need not see three games and rises.
LONG_ENOUGH = 900

# Ordinary, modifier and lock keys; no Delete and no keypad Delete, so never Ctrl+Alt+Del.
KEYS = ("a b c d e f g h i j k l m n o p q r s t u v w x y z 0 1 2 3 4 5 6 7 8 9 "
        "minus equal bracket_left bracket_right semicolon apostrophe grave_accent backslash "
        "comma dot slash less spc ret tab esc backspace up down left right home end pgup "
        "pgdn insert f1 f2 f5 f12 kp_0 kp_1 kp_2 kp_3 kp_4 kp_5 kp_6 kp_7 kp_8 kp_9 "
        "kp_add kp_subtract kp_multiply kp_divide kp_enter shift shift_r ctrl ctrl_r alt "
        "alt_r caps_lock num_lock scroll_lock").split()
ROUND = 30
# The longest pause of the player before a move, in periods of the game's clock (units of
# the time bar); a move's lines give about 30. Most of the machine's time passes in these
# pauses, which run the machine at its full speed, and a move takes the host a second.
THINK = 50
# Units of the time bar that a move may take at most, from the key that selects to a
# settled board, at the fastest levels.
MOVE_TIME = 40


@pytest.fixture(scope="module", autouse=True)
def tidy():
    """What the soak starts ends with it, however it ends."""
    keep_tidy()


def counted(n, name):
    """"1 game", "2 games"; a name that is no plural stays."""
    return "%d %s" % (n, name[:-1] if n == 1 and name.endswith("s") else name)


class Figures:
    """What one part counts, its machine's time since the part began, a line of progress
    every PROGRESS s of the host's time and the figures at the end."""

    def __init__(self, m, elf, part, names, stack_names):
        self.m, self.elf, self.part, self.stack_names = m, elf, part, stack_names
        self.counts = dict.fromkeys(names, 0)
        self.faults = 0
        self.start_clock = symbols.clock_seconds(m, elf)
        self.machine = 0.0
        self.start_wall = self.last_line = time.monotonic()

    def machine_time(self):
        self.machine = symbols.clock_seconds(self.m, self.elf) - self.start_clock
        return self.machine

    def over(self):
        return self.machine_time() >= SECONDS

    def line(self):
        counts = list(self.counts.items()) + [("keys", self.m.keys), ("faults", self.faults)]
        return "%s: %.0f s of machine time in %.0f s, %s" % (
            self.part, self.machine, time.monotonic() - self.start_wall,
            ", ".join(counted(n, name) for name, n in counts))

    def progress(self):
        if time.monotonic() - self.last_line >= PROGRESS:
            self.last_line = time.monotonic()
            self.machine_time()
            print(self.line(), flush=True)

    @contextlib.contextmanager
    def ending(self):
        """Prints the figures at the end, also when the part fails: then with one fault (an
        interruption is none)."""
        try:
            yield
        except Exception:
            self.faults += 1
            raise
        finally:
            marks = "stacks unread"
            with contextlib.suppress(Exception):
                self.machine_time()
                marks = stacks.report(stacks.high_water(self.m, self.elf, self.stack_names))
            print("%s; %s" % (self.line(), marks), flush=True)


@contextlib.contextmanager
def soak_machine(elf, part):
    mode = "recorded" if RECORD else "real-time" if REALTIME else "fast"
    print("\n%s soak: SOAK_SEED=%d, %.0f s of machine time, %s machine" % (
        part, SEED, SECONDS, mode), flush=True)
    if not RECORD:
        with Machine(kernel=elf, fast=not REALTIME) as m:
            yield m
        return
    os.makedirs(RECORDS, exist_ok=True)
    folder = make_dir("%s-%d-" % (part, SEED), parent=RECORDS)
    passed = False
    try:
        # The replay needs this very image: the record keeps a copy.
        kernel = os.path.join(folder, os.path.basename(elf))
        shutil.copy(elf, kernel)
        with Machine(kernel=kernel, record=folder) as m:
            yield m
        passed = True
    finally:
        if passed:
            remove_dir(folder)
        else:
            keep_dir(folder)
            where = folder if os.path.relpath(folder, ROOT).startswith("..") else \
                os.path.relpath(folder, ROOT)
            print("%s soak recorded in %s; replay it with\n  make replay REPLAY=%s\n"
                  "  make replay-gdb REPLAY=%s" % (part, where, where, where), flush=True)


def faultless(m):
    rows = m.text()
    assert not any("Unexpected" in r or "Holy crap" in r for r in rows), rows


def banner_text(m):
    return product.text_at(m.cells(), 0, product.BANNER_ROW, len(BANNER))


def counters(m):
    """The counters, or None while one is not on the screen."""
    rows = m.text()
    values = []
    for x, y in COUNTERS:
        match = re.match(product.COUNTER, rows[y][x:])
        if not match:
            return None
        values.append(int(match.group(1), 16))
    return values


def offset_of(text):
    """The banner's rotation, or None for anything else."""
    return next((k for k in range(len(BANNER)) if text == rotated(k)), None)


def banner_offset(m, want=None):
    """The banner's rotation (want: that one). A machine held in the middle of a redraw
    shows part of the old rotation and part of the new, so only one that stays is a fault."""
    def seen():
        k = offset_of(banner_text(m))
        return k is not None and (want is None or k == want) and (k,)
    try:
        return m.wait_for(seen, timeout=20, what="the banner at %s" % (
            "any rotation" if want is None else "offset %d" % want))[0]
    except AssertionError as e:
        raise AssertionError("%s: %r" % (e, banner_text(m)))


# Keys that change the keyboard's state and bring no key of their own.
MODIFIERS = {"shift", "shift_r", "ctrl", "ctrl_r", "alt", "alt_r", "caps_lock", "scroll_lock"}
# The keypad's digits with Num Lock on are the main keys 1 and 2, which move the banner.
MOVES = {"1": -1, "2": 1}
KEYPAD_MOVES = {"kp_1": -1, "kp_2": 1}
RING = 16  # the keyboard's ring of keys


class Storm_Keys:
    """What the keyboard makes of a storm's presses, as the kernel decodes them: each make
    code of a key that is no modifier is one key read from the ring; Num Lock toggles on
    the first make code of a press that comes without left Ctrl, and with it is a key (so a
    press begun with Ctrl toggles at its first repetition after Ctrl's release); 1 and 2,
    and the keypad's with Num Lock on, move the banner."""

    def __init__(self, num_lock):
        self.num_lock = num_lock
        self.num_lock_pressed = False  # a make code of this press has toggled already
        self.keys = self.moves = 0

    def release(self, key):
        if key == "num_lock":
            self.num_lock_pressed = False

    def press(self, key, held):
        if key == "num_lock":
            if "ctrl" in held:
                self.keys += 1
            elif not self.num_lock_pressed:
                self.num_lock = not self.num_lock
                self.num_lock_pressed = True
            return
        if key in MODIFIERS:
            return
        self.keys += 1
        self.moves += MOVES.get(key, 0) + (KEYPAD_MOVES.get(key, 0) if self.num_lock else 0)


def keyboard_state(m, elf):
    """The ring's read position, its unread keys, and whether Num Lock is on."""
    spots = symbols.lookup(elf, "keyboard.oldest", "keyboard.unread",
                           "keyboard.controller.pending")
    oldest, unread, pending = [m.memory(address, size) for address, size in spots]
    return oldest[0], unread[0], bool(pending[2] & NUM_LOCK_BIT)


NUM_LOCK_BIT = 0x40


def storm(m, figures, rng, seconds, judged):
    """Random presses and releases for that long of the machine's time, 2 to 30 ms of it
    apart, then the keys still held released 2 ms apart; judged (a Storm_Keys) counts what
    they make. The machine runs freely meanwhile; the host reads its clock before each
    key, so that keys never come closer than that in the machine's time, whatever the
    host's load: QEMU's keyboard holds 16 bytes and drops what comes on top."""
    held = set()
    with m.running():
        start = due = figures.machine_time()
        while True:
            machine = figures.machine_time()
            if machine - start >= seconds and not held:
                break
            figures.progress()
            if machine < due:
                time.sleep(0.0005)
                continue
            if machine - start >= seconds:
                key, down = sorted(held)[0], False
            else:
                key = rng.choice(KEYS)
                down = key not in held or rng.random() < 0.3
            m.key_event(key, down)
            if down:
                judged.press(key, held)
            else:
                judged.release(key)
            (held.add if down else held.discard)(key)
            due = machine + (rng.uniform(0.002, 0.03) if machine - start < seconds else 0.002)


def test_soak():
    elf = image("demo.elf")
    rng = random.Random("%d demo" % SEED)
    with soak_machine(elf, "demo") as m:
        m.wait_for(lambda: banner_text(m) == BANNER, timeout=60, what="banner")
        figures = Figures(m, m.kernel, "demo", ["rounds"], stacks.DEMO_STACKS)
        with figures.ending():
            last = m.wait_for(lambda: counters(m), timeout=30, what="the counters")
            while figures.machine_time() < SECONDS:
                offset = banner_offset(m)
                oldest, _, num_lock = keyboard_state(m, m.kernel)
                judged = Storm_Keys(num_lock)
                storm(m, figures, rng, min(ROUND, SECONDS - figures.machine), judged)
                m.run_for(0.5)
                faultless(m)
                now = counters(m)
                assert now, "counters lost: %r" % [m.text()[y] for _, y in COUNTERS]
                assert all(b != a for a, b in zip(last, now)), ("counters stopped", last, now)
                last = now
                # Every key of the storm read, each 1 and 2 a step of the banner.
                before = banner_offset(m, (offset + judged.moves) % len(BANNER))
                assert keyboard_state(m, m.kernel)[:2] == ((oldest + judged.keys) % RING, 0), (
                    "ring not read to its end", oldest, judged.keys,
                    keyboard_state(m, m.kernel))
                m.send_keys("2")
                banner_offset(m, (before + 1) % len(BANNER))
                figures.counts["rounds"] += 1
                figures.progress()


# Keys a player might hit by mistake: game keys, the introduction's T and S and others;
# single presses, so no modifier stays down and Ctrl+Alt+Del never forms. Escape ends games
# on purpose only: a stray key after GAME OVER would be read by the introduction.
STRAY_KEYS = "up down left right spc spc t s a q 1 ret tab backspace f1 kp_5".split()


def game_over(state):
    return state.band() and product.game_over_words(state.cells)


def test_game_soak():
    rng = random.Random("%d game" % SEED)
    with soak_machine(image("kernel.elf"), "game") as m:
        elf = m.kernel
        p = Player(m, elf=elf)
        m.wait_for_text(QUESTION, timeout=60)
        figures = Figures(m, elf, "game", ["games", "rises", "moves", "judged", "run out",
                                           "without a move"], stacks.STACKS)
        count = figures.counts
        with figures.ending():
            while not figures.over():
                Game(m, p, rng, figures).play()
            faultless(m)
            assert count["moves"] >= 1, "no move made"
            if SECONDS >= LONG_ENOUGH:
                assert count["games"] >= 3 and count["rises"] >= 3, count


class Game:
    """One game from the introduction to the introduction again, or to the end of the soak.
    The first games climb two levels each; later ones end early or late, by Escape or by
    the clock running out."""

    def __init__(self, m, p, rng, figures):
        self.m, self.p, self.rng, self.figures = m, p, rng, figures
        self.count = figures.counts
        self.level = 1
        self.target = 0
        self.idle_out = False

    def play(self):
        self.start()
        if self.play_to_the_end():
            self.back_to_the_introduction()

    def start(self):
        """S at the introduction, to a settled board."""
        self.m.wait_for_text(QUESTION, timeout=60)
        self.m.send_keys("s")
        self.p.settled(timeout=60)
        self.count["games"] += 1
        rises, games = self.count["rises"], self.count["games"]
        self.target = 55 if rises < 4 else self.rng.choice([5, 20, 40, 80])
        self.idle_out = rises >= 4 and games % 2 == 0

    def play_to_the_end(self):
        """Moves, stray keys and pauses until GAME OVER (True) or the end of the soak's time
        (False); no fault on the screen meanwhile."""
        while True:
            self.figures.progress()
            faultless(self.m)
            if self.figures.over():
                return False
            state = self.p.read()
            if game_over(state):
                return True
            if not state.complete:
                self.p.settled(timeout=60, stop=game_over)
                continue
            if state.level != self.level:
                self.count["rises"] += state.level - self.level
                self.level = state.level
            if self.idle_out:
                return self.run_out()
            if state.lines >= self.target:
                return self.escape()
            if self.rng.random() < 0.2:
                if self.stray_keys():
                    return True
                continue
            swaps = self.p.line_swaps(state)
            if not swaps:
                self.count["without a move"] += 1
                return self.escape()
            if not self.think(state):
                continue
            state = self.p.read()
            if game_over(state) or not state.complete:
                continue
            self.move(state, swaps)

    def run_out(self):
        """The game untouched until its clock ends it (True), or the soak's time ends first
        (False)."""
        figures = self.figures
        self.m.wait_for(lambda: figures.progress() or game_over(self.p.read()) or figures.over(),
                        timeout=180, interval=0.2, what="the clock to run out")
        if figures.over():
            return False
        self.count["run out"] += 1
        return True

    def escape(self):
        """Escape ends the game at once."""
        self.m.send_keys("esc")
        self.m.wait_for(lambda: game_over(self.p.read()), timeout=20, what="GAME OVER")
        return True

    def stray_keys(self):
        """A few keys hit by mistake leave a settled game, whose selection is then undone;
        True when they have ended it."""
        m, p, rng = self.m, self.p, self.rng
        for _ in range(rng.randint(1, 4)):
            if game_over(p.read()):
                break
            m.send_keys(rng.choice(STRAY_KEYS), hold_ms=20)
            m.run_for(rng.uniform(0.05, 0.2))
        m.run_for(0.3)
        state = p.settled(timeout=60, stop=game_over)
        if game_over(state):
            return True
        if state.selected:
            p.press("select", lambda s: s.cursor is not None and not s.selected)
        return False

    def think(self, state):
        """A player's pause to think, in which the clock runs the time bar down, as far as
        leaves time for the move; with less, the player lets the clock run out (False)."""
        left = 3 * state.time_bar - MOVE_TIME
        if left <= 0:
            self.idle_out = True
            return False
        p, figures = self.p, self.figures
        period = p.move_numbers[1].delay / 1000 if p.move_numbers else 0.5
        pause = min(self.rng.uniform(0, min(THINK, left)) * period, SECONDS - figures.machine)
        while pause > 0:
            self.m.run_for(min(pause, 5))
            pause -= 5
            figures.progress()
        return True

    def move(self, state, swaps):
        """One of the swaps that make a line: score and lines as the rules expect, or after
        a level rise (a fresh board) no line left standing."""
        a, b = self.rng.choice(swaps)
        self.p.band = None
        after = self.p.swap(a, b)
        self.count["moves"] += 1
        if after.level == self.level and self.p.band is None:
            assert rules.judge_move(state, after, a, b, *self.p.move_numbers) == [], (a, b)
            self.count["judged"] += 1
        else:
            assert not rules.has_line(after.board), "a line stands after the move"

    def back_to_the_introduction(self):
        """Any key after GAME OVER, 1.5 s later the introduction on a clean screen."""
        self.m.send_keys(self.rng.choice(["a", "esc", "spc"]))
        self.m.wait_for(lambda: self.m.row_text(QUESTION_ROW).rstrip() == QUESTION, timeout=30,
                        what="the introduction after game %d" % self.count["games"])
        print("game %d over at level %d" % (self.count["games"], self.level), flush=True)
