"""The game's clock in build/kernel.elf, watched from the host: an untouched game runs out
after about 60 s, and 25 lines played by tools/player.py raise the level (the band with
LEVEL UP, level 2, a fresh board, a period of 375 ms)."""
import time

import rules
from machine import Machine, image
from player import Player

QUESTION = "(t)astenbelegung aendern  oder  (s)piel starten?"


def new_game(m):
    m.wait_for_text(QUESTION, timeout=60)
    p = Player(m)
    m.send_keys("s")
    return p, p.settled(timeout=60)


def period(p, seconds=6):
    """The updater's period from the points it gives, one a period, while nobody plays."""
    s0, t0 = p.read().score, time.monotonic()
    time.sleep(seconds)
    s1, t1 = p.read().score, time.monotonic()
    return (t1 - t0) / (s1 - s0)


def test_an_untouched_game_runs_out_after_about_a_minute():
    with Machine(kernel=image("kernel.elf")) as m:
        p, state = new_game(m)
        started = time.monotonic()
        assert 0.4 <= period(p) <= 0.65
        over = m.wait_for(lambda: p.read().band(), timeout=180, interval=0.1, what="GAME OVER")
        elapsed = time.monotonic() - started
        print("\ngame over %.1f s after the start" % elapsed)
        assert 50 <= elapsed <= 120
        rows = m.text()
        assert rows[15][4:].startswith("... weil du nix kannst!")
        assert rows[16][4:].startswith("Press any key to quit.")
        # The picture stays until a key, then the introduction on a clean screen.
        time.sleep(2)
        assert p.read().band()
        m.send_keys("a")
        m.wait_for(lambda: m.row_text(11).rstrip() == QUESTION, timeout=20,
                   what="the introduction after the key")


def test_25_lines_raise_the_level():
    with Machine(kernel=image("kernel.elf")) as m:
        p, state = new_game(m)
        while state.lines < 25:
            swaps = p.line_swaps(state)
            assert swaps, "a board with no line to make"
            state = p.swap(*swaps[0])
            assert state.level == 1 or state.lines >= 25
        # The rise comes at the next period; the band stays for 2 s.
        risen = m.wait_for(lambda: (lambda s: s.level == 2 and s)(p.settled()), timeout=30,
                           what="level 2")
        assert p.band, "the band seen while the level rose"
        big = {p.band.cells[80 * y + x] for y in range(9, 17) for x in range(8, 72)}
        assert big - {(32, 31)}, "LEVEL UP in large letters on the band"
        assert risen.level == 2
        assert rules.first_line(risen.board) is None
        assert risen.lines == state.lines
        measured = period(p)
        print("\nperiod at level 2: %.0f ms" % (1000 * measured))
        assert 0.3 <= measured <= 0.5
