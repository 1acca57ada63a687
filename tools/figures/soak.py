"""Soak, run with `make soak`, each for at least ten minutes of emulated time
(SOAK_SECONDS, default 630):

- the demo under a storm of random key presses and releases. Every 30 s the storm pauses,
  all keys are released, and the machine must show no fault, counters that have advanced
  and a banner that still answers the key 2;
- the game played by tools/player/player.py, real moves mixed with random keys, over several
  games and at least three level rises: no fault, no hang, no line standing once a move
  has settled, and score and lines of every move as tools/player/rules.py expects. The stack
  high-water marks of the game and updater threads are reported."""
import os
import random
import re
import time

from tools.machines import stacks
from tools.machines.machine import Machine, image, keep_tidy
from tools.player import rules
from tools.player.player import Player

keep_tidy()

BANNER = "Du kannst mich mit 1 nach links verschieben, und mit 2 nach rechts. "
# Ordinary, modifier and lock keys; no Delete and no keypad Delete, so never Ctrl+Alt+Del.
KEYS = ("a b c d e f g h i j k l m n o p q r s t u v w x y z 0 1 2 3 4 5 6 7 8 9 "
        "minus equal bracket_left bracket_right semicolon apostrophe grave_accent backslash "
        "comma dot slash less spc ret tab esc backspace up down left right home end pgup "
        "pgdn insert f1 f2 f5 f12 kp_0 kp_1 kp_2 kp_3 kp_4 kp_5 kp_6 kp_7 kp_8 kp_9 "
        "kp_add kp_subtract kp_multiply kp_divide kp_enter shift shift_r ctrl ctrl_r alt "
        "alt_r caps_lock num_lock scroll_lock").split()


def banner_text(m):
    return bytes(c for c, _ in m.cells()[800:868]).decode("cp437")


def counters(m):
    rows = m.text()
    values = []
    for x, y in [(0, 21), (60, 22), (20, 23)]:
        match = re.match(r"0x([0-9A-F]+)", rows[y][x:])
        assert match, "counter at (%d, %d) lost: %r" % (x, y, rows[y])
        values.append(int(match.group(1), 16))
    return values


def offset_of(text):
    for k in range(68):
        if text == "".join(BANNER[(k + i) % 68] for i in range(68)):
            return k
    raise AssertionError("banner corrupted: %r" % text)


def test_soak():
    seconds = float(os.environ.get("SOAK_SECONDS", "630"))
    rng = random.Random(1)
    presses = 0
    with Machine(kernel=image("demo.elf")) as m:
        m.wait_for(lambda: banner_text(m) == BANNER, timeout=60, what="banner")
        start = time.monotonic()
        last = counters(m)
        held = set()
        while time.monotonic() - start < seconds:
            round_end = time.monotonic() + 30
            while time.monotonic() < round_end:
                key = rng.choice(KEYS)
                down = key not in held or rng.random() < 0.3
                m.key_event(key, down)
                (held.add if down else held.discard)(key)
                presses += 1
                time.sleep(rng.uniform(0.002, 0.03))
            for key in KEYS:
                m.key_event(key, False)
            held.clear()
            time.sleep(0.5)
            rows = m.text()
            assert not any("Unexpected" in r or "Holy crap" in r for r in rows), rows
            now = counters(m)
            assert all(b != a for a, b in zip(last, now)), ("counters stopped", last, now)
            last = now
            before = offset_of(banner_text(m))
            m.send_keys("2")
            m.wait_for(lambda: offset_of(banner_text(m)) == (before + 1) % 68, timeout=20,
                       what="banner answering key 2")
            print("%4.0f s: %d key events, counters %s" % (
                time.monotonic() - start, presses, ["0x%X" % v for v in now]), flush=True)


# Keys a player might hit by mistake: game keys, the introduction's T and S and others;
# single presses, so no modifier stays down and Ctrl+Alt+Del never forms. Escape ends games
# on purpose only: a stray key after GAME OVER would be read by the introduction.
STRAY_KEYS = "up down left right spc spc t s a q 1 ret tab backspace f1 kp_5".split()
INTRO_QUESTION = "(t)astenbelegung aendern  oder  (s)piel starten?"


def game_over(state):
    rows = [bytes(c for c, _ in state.cells[80 * y:80 * y + 80]).decode("cp437") for y in (15, 16)]
    return state.band() and rows[1][4:].startswith("Press any key to quit.")


def faultless(m):
    rows = m.text()
    assert not any("Unexpected" in r or "Holy crap" in r for r in rows), rows


def test_game_soak():
    seconds = float(os.environ.get("SOAK_SECONDS", "630"))
    rng = random.Random(12)
    elf = image("kernel.elf")
    games = rises = moves = judged = strays = timeouts = stuck = 0
    with Machine(kernel=elf) as m:
        p = Player(m, elf=elf)
        start = time.monotonic()
        while (time.monotonic() - start < seconds or rises < 3 or games < 3) and \
                time.monotonic() - start < 3 * seconds:
            m.wait_for_text(INTRO_QUESTION, timeout=60)
            m.send_keys("s")
            state = p.settled(timeout=60)
            games += 1
            level = 1
            # The first games climb two levels each; later ones end early, by Escape or
            # by the clock running out.
            target = 55 if rises < 4 else rng.choice([5, 20, 40])
            idle_out = rises >= 4 and games % 3 == 0
            while True:
                faultless(m)
                state = p.read()
                if game_over(state):
                    break
                if not state.complete:
                    p.settled(timeout=60, stop=game_over)
                    continue
                if state.level != level:
                    rises += state.level - level
                    level = state.level
                if idle_out:
                    m.wait_for(lambda: game_over(p.read()), timeout=180, interval=0.2,
                               what="the clock to run out")
                    timeouts += 1
                    break
                if state.lines >= target:
                    m.send_keys("esc")
                    m.wait_for(lambda: game_over(p.read()), timeout=20, what="GAME OVER")
                    break
                if rng.random() < 0.2:
                    for _ in range(rng.randint(1, 4)):
                        if game_over(p.read()):
                            break
                        m.send_keys(rng.choice(STRAY_KEYS), hold_ms=20)
                        time.sleep(rng.uniform(0.05, 0.2))
                        strays += 1
                    time.sleep(0.3)
                    state = p.settled(timeout=60, stop=game_over)
                    if game_over(state):
                        break
                    if state.selected:
                        p.press("select", lambda s: s.cursor is not None and not s.selected)
                    continue
                swaps = p.line_swaps(state)
                if not swaps:
                    stuck += 1
                    m.send_keys("esc")
                    m.wait_for(lambda: game_over(p.read()), timeout=20, what="GAME OVER")
                    break
                a, b = rng.choice(swaps)
                p.band = None
                after = p.swap(a, b)
                moves += 1
                if after.level == level and p.band is None:
                    assert rules.judge_move(state, after, a, b, *p.move_numbers) == [], (a, b)
                    judged += 1
                else:
                    assert not rules.has_line(after.board), "a line stands after the move"
            # Any key after GAME OVER, 1.5 s later the introduction on a clean screen.
            m.send_keys(rng.choice(["a", "esc", "spc"]))
            m.wait_for(lambda: m.row_text(11).rstrip() == INTRO_QUESTION, timeout=30,
                       what="the introduction after game %d" % games)
            print("%4.0f s: game %d over at level %d, %d rises, %d moves (%d judged), "
                  "%d stray keys" % (time.monotonic() - start, games, level, rises, moves,
                                     judged, strays), flush=True)
        faultless(m)
        marks = stacks.high_water(m, elf)
        print("game soak: %d games (%d run out, %d left on a board without a move), %d level "
              "rises, %d moves, %d judged in full, %d stray keys; %s" % (
                  games, timeouts, stuck, rises, moves, judged, strays, stacks.report(marks)),
              flush=True)
    assert games >= 3 and rises >= 3
