"""Rowbreaker as a player meets it in build/kernel.elf: the introduction below the boot
screen, the key dialog, a game played move by move by tools/player/player.py and judged by
tools/player/rules.py, the end of a game and Ctrl+Alt+Del. The clock's long runs (time-out,
level rise) are in test_game_clock.py. The machine's time runs at the emulator's speed,
the machine held while the host reads it (Machine(fast=True))."""
import math
import time

import pytest

from tools.machines import symbols
from tools.machines.machine import Machine
from tools.machines.paths import image
from tools.machines.product import (BAND_COLOUR, GAME_OVER_WORDS, INTRO, INTRO_COLOUR,
                                    KEY_QUESTIONS, QUESTION, QUESTION_ROW, game_over_words)
from tools.player import rules
from tools.player.player import Player

ELF = image("kernel.elf")


def intro_at(m, top):
    """The introduction's rows from screen row top on, as text; its cells' attributes."""
    cells = m.cells()
    rows = [m.row_text(y, cells).rstrip() for y in range(top, top + len(INTRO))]
    attrs = {cells[80 * (top + i) + x][1] for i, line in enumerate(INTRO) for x in range(len(line))}
    return rows, attrs


def question_rows(m):
    return [y for y, row in enumerate(m.text()) if row.rstrip() == QUESTION]


def wait_question(m, count=1, timeout=60, slice=None):
    return m.wait_for(lambda: len(question_rows(m)) >= count and question_rows(m), timeout,
                      what="the introduction's question (%d on screen)" % count, slice=slice)


def machine_time(m):
    """Seconds of the machine's own clock: a starved QEMU loses ticks, so its pauses and
    periods stretch on the wall clock but not on this one."""
    return symbols.clock_seconds(m, ELF)


def start_game(p):
    p.started = machine_time(p.m)
    p.m.send_keys("s")
    state = p.settled(timeout=60)
    assert state.in_game
    return state


@pytest.fixture
def machine():
    with Machine(kernel=ELF, fast=True) as m:
        # The boot in long slices of the held machine: the question waits for a key.
        wait_question(m, slice=0.05)
        yield m


@pytest.fixture
def player(machine):
    p = Player(machine, elf=ELF)
    start_game(p)
    return p


def last_intro(m):
    """Row of the last introduction's first line when it stands complete at the bottom."""
    rows = [r.rstrip() for r in m.text()]
    ends = [y for y, r in enumerate(rows) if r == QUESTION]
    if not ends or any(rows[ends[-1] + 1:]):
        return None
    top = ends[-1] - len(INTRO) + 1
    return top if top >= 0 and rows[top:ends[-1] + 1] == INTRO else None


def test_introduction_below_the_boot_screen_in_grey(machine):
    try:
        machine.wait_for(lambda: last_intro(machine) is not None, timeout=20,
                         what="the whole introduction at the bottom")
    except AssertionError as e:
        raise AssertionError("%s; the screen:\n%s" % (e, "\n".join(machine.text())))
    top = last_intro(machine)
    # Below what the BIOS wrote last, not over it.
    screen = [machine.row_text(y) for y in range(25)]
    bios = max(y for y, row in enumerate(screen) if row.startswith("Booting from ROM"))
    assert any("VGA Card detected" in row for row in screen[bios + 1:bios + 3]), \
        "written below the boot screen"
    rows, attrs = intro_at(machine, top)
    assert rows == INTRO and attrs == {INTRO_COLOUR}
    # Any key but T and S writes the introduction again, below, scrolling the screen: the
    # boot screen scrolls away, and the two introductions fill it.
    machine.send_keys("esc")
    twice = INTRO[:12] * 2 + [""]
    machine.wait_for(lambda: [r.rstrip() for r in machine.text()] == twice, timeout=20,
                     what="the introduction twice after Escape")
    rows, attrs = intro_at(machine, 12)
    assert rows == INTRO and attrs == {INTRO_COLOUR}


def test_key_dialog_takes_any_key_and_the_game_plays_with_them(machine):
    unusual = {"up": "t", "down": "s", "left": "backspace", "right": "tab", "select": "ret"}
    machine.send_keys("t")
    for i, question in enumerate(KEY_QUESTIONS):
        machine.wait_for_text(question, timeout=20)
        later = [q for q in KEY_QUESTIONS[i + 1:] if any(q in r for r in machine.text())]
        assert not later, "%r shown before the key for %r" % (later, question)
        machine.send_keys(unusual[["up", "down", "left", "right", "select"][i]])
    # After the fifth key the introduction again, below the dialog.
    machine.wait_for(lambda: last_intro(machine) is not None and
                     any(KEY_QUESTIONS[-1] in r for r in machine.text()), timeout=20,
                     what="the introduction after the dialog")
    p = Player(machine, keys=unusual)
    state = start_game(p)
    assert state.cursor == (0, 0)
    state = p.walk_to(6, 7)  # left and up across the edges from (0, 0)
    state = p.walk_to(1, 1)
    # The arrow keys are no game keys any more: the cursor stays.
    machine.send_keys("right")
    machine.run_for(1)
    assert p.read().cursor == (1, 1)
    if not p.line_swaps():
        p.restart()
    a, b = p.line_swaps()[0]
    before = p.read()
    after = p.swap(a, b)
    assert after.cursor == a, (a, b, after.cursor)
    assert after.lines > before.lines, (a, b, before.board, after.board)
    # Escape, the introduction, a new game: the chosen keys stay.
    machine.send_keys("esc")
    machine.wait_for(lambda: machine.row_text(1).rstrip() == INTRO[1], timeout=30,
                     what="the introduction after the game")
    state = start_game(p)
    p.move_cursor("right")
    assert p.read().cursor == (1, 0)


def test_escape_as_a_game_key_still_quits(machine):
    machine.send_keys("t")
    for i, key in enumerate(["up", "down", "left", "right", "esc"]):
        machine.wait_for_text(KEY_QUESTIONS[i], timeout=20)
        machine.send_keys(key)
    machine.wait_for(lambda: last_intro(machine) is not None and
                     any(KEY_QUESTIONS[-1] in r for r in machine.text()), timeout=20,
                     what="the introduction after the dialog")
    p = Player(machine)
    start_game(p)
    machine.send_keys("esc")
    machine.wait_for(lambda: p.read().band(), timeout=20, what="GAME OVER")


def test_fresh_board_has_no_line_and_the_cursor_on_the_top_left_stone(player):
    state = player.read()
    assert rules.first_line(state.board) is None
    assert state.cursor == (0, 0) and not state.selected
    assert state.level == 1 and state.lines == 0
    # A full bar is 40 half rows of 3 units; a unit goes every half second of the machine's
    # clock since S, however long the host took to send the key and read the panel.
    units = (machine_time(player.m) - player.started) / 0.5 + 1
    assert 40 - math.ceil(units / 3) <= state.time_bar <= 40, "a full bar is 40 half rows"
    # The first period counts at once: one point for each one survived.
    assert 0 <= state.score <= (machine_time(player.m) - player.started) / 0.5 + 1


def test_cursor_wraps_around_the_edges(player):
    steps = [("left", (7, 0)), ("up", (7, 7)), ("right", (0, 7)), ("down", (0, 0)),
             ("down", (0, 1)), ("right", (1, 1))]
    for direction, want in steps:
        state = player.move_cursor(direction)
        assert state.cursor == want
        assert not state.selected
    # Selecting shows the frame blinking blue and green; selecting again ends it.
    player.select()
    colours = set()
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline and len(colours) < 2:
        colours.add(player.read().cells[80 * 4 + 22][1])
        player.m.let_run(0.05)
    assert colours == {1, 2}
    state = player.press("select", lambda s: s.cursor and not s.selected)
    assert state.cursor == (1, 1)


def play_checked(p, state, a, b):
    """Plays a line-making swap and checks it against the rules, its points and time exactly
    from the game's numbers; returns the settled state and the lines the move cleared."""
    after = p.swap(a, b)
    start, end = p.move_numbers
    assert rules.judge_move(state, after, a, b, start, end) == []
    return after, end.lines - start.lines


def test_line_making_swaps_follow_the_rules(player):
    single = cascades = 0
    for _ in range(12):
        state = player.read()
        if not player.line_swaps(state):
            state = player.restart()
        a, b = player.line_swaps(state)[0]
        state, lines = play_checked(player, state, a, b)
        single += lines == 1
        cascades += lines > 1
        if single >= 2 and (cascades or single >= 6):
            break
    print("\n%d single-line moves and %d cascades judged" % (single, cascades))
    assert single >= 2, "two moves without a cascade, their board checked too"


def seen_between(m, since, predicate, what):
    """Waits for predicate on the held machine; returns the machine's times of the last look
    that found it false (or since, when the first look finds it true) and of the first that
    found it true. A loaded host may let the machine run long between two looks: the moment
    lies somewhere in between."""
    last = [since]

    def seen():
        if predicate():
            return True
        last[0] = machine_time(m)
        return False
    m.wait_for(seen, timeout=20, interval=0.01, what=what)
    return last[0], machine_time(m)


def test_a_swap_without_a_line_costs_100_and_goes_back(player):
    state = player.read()
    board = state.board
    swap = next(((c, r), (c + 1, r)) for c in range(7) for r in range(8)
                if board[c][r] != board[c + 1][r] and
                not rules.has_line(rules.swapped(board, (c, r), (c + 1, r))))
    a, b = swap
    swapped = rules.swapped(board, a, b)
    # The pause lies between the shortest and the longest time the looks allow; an attempt
    # whose looks were too far apart to tell is made again.
    for _ in range(5):
        player.walk_to(*a)
        player.select()
        before, started = player.read(), machine_time(player.m)
        player.m.send_keys("right")
        shown = seen_between(player.m, started, lambda: player.read().board == swapped,
                             "the swapped stones")
        back = seen_between(player.m, shown[1], lambda: player.read().board == board,
                            "the stones back in place")
        shortest, longest = back[0] - shown[1], back[1] - shown[0]
        after = player.settled()
        assert after.cursor == a and not after.selected
        assert after.lines == before.lines
        # -100, plus a point for each period survived meanwhile.
        periods = (machine_time(player.m) - started) / 0.5 + 2
        cost = rules.FAILED_SWAP_POINTS
        assert cost <= after.score - before.score <= cost + periods
        assert longest >= 0.7 and shortest <= 4, \
            "swapped stones shown for %.2f to %.2f s" % (shortest, longest)
        if shortest >= 0.7 and longest <= 4:
            return
    raise AssertionError("the looks never told the pause: last %.2f to %.2f s"
                         % (shortest, longest))


def test_escape_ends_the_game_and_the_introduction_follows_on_a_clean_screen(player):
    m = player.m
    # Read before the key: the held machine runs while the key goes in.
    pressed = machine_time(m)
    m.send_keys("esc")
    # The band's frame stands before its picture and words are drawn into it.
    m.wait_for(lambda: player.read().band() and game_over_words(m.cells()), timeout=20,
               interval=0.01, what="the band with its words")
    x, y, words = GAME_OVER_WORDS[0]
    assert {a for c, a in m.cells()[80 * y + x:80 * y + x + len(words)]} == {BAND_COLOUR}
    m.wait_for(lambda: m.row_text(1).rstrip() == INTRO[1], timeout=30, interval=0.01,
               what="the introduction")
    elapsed = machine_time(m) - pressed
    assert 1.3 <= elapsed <= 6, "introduction %.2f s after Escape" % elapsed
    m.wait_for(lambda: m.row_text(QUESTION_ROW).rstrip() == QUESTION, timeout=10,
               what="the whole introduction")
    rows, attrs = intro_at(m, 0)
    assert rows == INTRO and attrs == {INTRO_COLOUR}
    rest = m.cells()[80 * len(INTRO):]
    assert set(rest) == {(32, 7)}, "the rest of the screen is cleared"
    assert all(m.row_text(y).rstrip() == INTRO[y] for y in range(len(INTRO)))


def test_ctrl_alt_del_during_a_game_resets(player):
    player.move_cursor("right")
    player.m.send_keys("ctrl-alt-delete")
    assert player.m.wait_exit(timeout=30) is not None, "QEMU did not reset (-no-reboot exits)"


# Under -no-reboot QEMU may end just as the host resumes the held machine, and the
# connection closes under the resuming command: that is the exit, not a failure. A quit
# while the machine is held ends QEMU at a moment the test chooses.
def test_an_exit_while_the_machine_is_resumed_is_the_exit(machine):
    assert machine.held
    machine.command("quit")
    assert machine.wait_exit(timeout=30) == 0


def test_ctrl_alt_del_reboots_into_the_game_again():
    with Machine(kernel=ELF, reboot=True, fast=True) as m:
        wait_question(m)
        p = Player(m)
        start_game(p)
        m.send_keys("ctrl-alt-delete")
        m.wait_for(lambda: not p.read().in_game, timeout=30, what="the reset")
        wait_question(m)
        assert "VGA Card detected" in "".join(m.text())
