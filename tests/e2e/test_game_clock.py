"""The game's clock in build/kernel.elf, watched from the host: an untouched game runs out
after about 60 s, and 25 lines played by tools/player/player.py raise the level (the band with
LEVEL UP, level 2, a fresh board, the time left as points, a period of 375 ms). Durations
are taken in the machine's own time (its clock's ticks), which a loaded host stretches
against the wall clock; that time runs at the emulator's speed (Machine(fast=True)), the
machine held while the host reads it."""
from tools.machines import symbols
from tools.machines.machine import Machine
from tools.machines.paths import image
from tools.machines.product import BAND_COLOUR, QUESTION, QUESTION_ROW, game_over_words
from tools.player import rules
from tools.player.player import Player

ELF = image("kernel.elf")


def new_game(m):
    # The boot in long slices of the held machine: the question waits for a key.
    m.wait_for_text(QUESTION, timeout=60, slice=0.05)
    p = Player(m, elf=ELF)
    m.send_keys("s")
    return p, p.settled(timeout=60)


def period(p, count=40):
    """The updater's period in the machine's time, from one point it gives to the count-th
    after it (a point a period) while nobody plays. A loaded host notices each point late;
    over forty periods that moves the figure by a few per cent at most. A starved QEMU also
    loses timer ticks, so the machine's time runs slow: the wait allows a few seconds a point.
    A held machine runs up to a hundred times faster than the host's clock (about 25 times
    here): more than a point away from the awaited one it runs, between two looks, up to a
    third of a second of its time a point still to come, less than the shortest period
    (375 ms at level 2), and then the short slices that bound how late the point is seen."""
    def next_point(after, points):
        def seen():
            score = p.read().score
            far = min(0.2, (after - score - 1) * 0.0033)
            if far > 0:
                p.m.let_run(far, far)
            return score > after
        p.m.wait_for(seen, timeout=30 + 3 * points, interval=0.002,
                     what="%d points from the clock" % points)
        return p.read().score, symbols.clock_seconds(p.m, ELF)
    s0, t0 = next_point(p.read().score, 1)
    s1, t1 = next_point(s0 + count - 1, count)
    return (t1 - t0) / (s1 - s0)


def test_an_untouched_game_runs_out_after_about_a_minute():
    with Machine(kernel=ELF, fast=True) as m:
        p, state = new_game(m)
        started = symbols.clock_seconds(m, ELF)
        measured = period(p)
        print("\nperiod at level 1: %.0f ms" % (1000 * measured))
        assert 0.47 <= measured <= 0.53

        # The held machine may stop while the band is half drawn: wait for its words too.
        def picture():
            return p.read().band() and game_over_words(m.cells())
        # On to 50 s after the start in long slices, where an ending seen would already be
        # too early; then looks 20 ms apart, between which a held machine runs up to two
        # seconds of its time.
        m.run_for(50 - (symbols.clock_seconds(m, ELF) - started))
        m.wait_for(picture, timeout=300, interval=0.02, slice=0.02, what="GAME OVER and its words")
        elapsed = symbols.clock_seconds(m, ELF) - started
        print("game over %.1f s of machine time after the start" % elapsed)
        assert 55 <= elapsed <= 65
        # The picture stays until a key, then the introduction on a clean screen.
        m.run_for(2)
        assert p.read().band()
        m.send_keys("a")
        m.wait_for(lambda: m.row_text(QUESTION_ROW).rstrip() == QUESTION, timeout=20,
                   what="the introduction after the key")


def test_25_lines_raise_the_level():
    with Machine(kernel=ELF, fast=True) as m:
        p, state = new_game(m)
        while state.lines < 25:
            swaps = p.line_swaps(state)
            if swaps:
                last = state, swaps[0]
                state = p.swap(*swaps[0])
            else:
                state, p.band = p.restart(), None  # the band seen must be the rise's
            assert state.level == 1 or state.lines >= 25
        # The rise comes at the next period; the band stays for 2 s.
        risen = m.wait_for(lambda: (lambda s: s.level == 2 and s)(p.settled()), timeout=30,
                           what="level 2")
        assert p.band, "the band seen while the level rose"
        big = {p.band.cells[80 * y + x] for y in range(9, 17) for x in range(8, 72)}
        assert big - {(32, BAND_COLOUR)}, "LEVEL UP in large letters on the band"
        assert risen.level == 2
        assert rules.first_line(risen.board) is None
        assert risen.lines == state.lines
        # The rise adds the time left to the score and fills the time to 120: judged exactly
        # together with the last move, from the numbers right before it.
        before, (a, b) = last
        start, _ = p.move_numbers
        length = rules.first_line(rules.swapped(before.board, a, b))[2]
        assert rules.judge_numbers(start, p.numbers(), length, risen.lines - start.lines) == []
        measured = period(p)
        print("\nperiod at level 2: %.0f ms" % (1000 * measured))
        assert 0.35 <= measured <= 0.40
