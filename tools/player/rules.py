"""The match rules of Rowbreaker, written out a second time, apart from the kernel, to judge
what the game does: which line a board clears first, how the stones above it fall, what
a move scores and how much time it buys. A board is a list of 8 columns of 8 kinds
(row 0 at the top); None stands for a stone the checker cannot know (a new one)."""
import itertools

from tools.machines import symbols

SIZE = 8


def copy(board):
    return [list(column) for column in board]


def swapped(board, a, b):
    out = copy(board)
    (c1, r1), (c2, r2) = a, b
    out[c1][r1], out[c2][r2] = out[c2][r2], out[c1][r1]
    return out


def first_line(board):
    """(column, row, length, horizontal) of the line the game clears first, or None:
    the longest run up to 6 first, horizontal before vertical, leftmost, then topmost."""
    for length in (6, 5, 4, 3):
        for column in range(SIZE - length + 1):
            for row in range(SIZE):
                kinds = {board[column + k][row] for k in range(length)}
                if len(kinds) == 1 and None not in kinds:
                    return column, row, length, True
        for column in range(SIZE):
            for row in range(SIZE - length + 1):
                kinds = {board[column][row + k] for k in range(length)}
                if len(kinds) == 1 and None not in kinds:
                    return column, row, length, False
    return None


def has_line(board):
    return first_line(board) is not None


def cleared(board, line):
    """The board after the line has gone: the stones above it one row (horizontal) or
    length rows (vertical) lower, unknown new stones on top, the cells below untouched."""
    column, row, length, horizontal = line
    out = copy(board)
    if horizontal:
        for c in range(column, column + length):
            out[c] = [None] + board[c][:row] + board[c][row + 1:]
    else:
        c = board[column]
        out[column] = [None] * length + c[:row] + c[row + length:]
    return out


def line_points(length, delay, first):
    return length * (10000 if first else 20000) // delay


def line_time(length):
    return 8 * length


FAILED_SWAP_POINTS = -100


def line_swaps(board):
    """Every swap of two neighbours that makes a line, as ((c1, r1), (c2, r2))."""
    out = []
    for c in range(SIZE):
        for r in range(SIZE):
            for c2, r2 in ((c + 1, r), (c, r + 1)):
                if c2 < SIZE and r2 < SIZE and has_line(swapped(board, (c, r), (c2, r2))):
                    out.append(((c, r), (c2, r2)))
    return out


def matches(expected, board):
    """The board agrees with expected wherever expected knows the stone."""
    return all(e is None or e == b for ce, cb in zip(expected, board) for e, b in zip(ce, cb))


def move_totals(first_length, lines, delay):
    """Every (points, time) a move can earn whose first line has first_length stones and
    which clears `lines` lines in all (the cascade's lines are 3 to 6 stones long)."""
    out = set()
    for rest in itertools.combinations_with_replacement(range(3, 7), lines - 1):
        out.add((line_points(first_length, delay, True) +
                 sum(line_points(k, delay, False) for k in rest),
                 line_time(first_length) + sum(line_time(k) for k in rest)))
    return out


def period_ticks(delay):
    """The clock's period in ticks of the machine's 512 Hz clock."""
    return delay * symbols.TICKS_PER_SECOND // 1000


def judge_numbers(start, end, first_length, lines):
    """What is wrong with the game's exact numbers (player.Numbers) read right before a
    line-making move and once it had settled, for a move whose first line has first_length
    stones and which cleared `lines` lines; an empty list when they follow the rules. Each
    period turns a unit of time into a point, and so does time above the full 120 once it
    is drawn: the sum of score and time stays. A level rise adds the time left to the score
    and fills the time to 120: 120 more in the sum. Without a rise, the units turned into
    points are the periods that passed, by the machine's clock, and the time above 120."""
    rises = end.level - start.level
    gained, added = end.score - start.score, end.time_left - start.time_left
    periods = (end.ticks - start.ticks) // period_ticks(start.delay) + 1
    for points, time in move_totals(first_length, lines, start.delay):
        if gained + added != points + time + 120 * rises:
            continue
        if rises or 0 <= time - added <= periods + max(0, start.time_left + time - 120):
            return []
    return ["%+d points and %+d units of time for %d lines (the first of %d) in at most %d "
            "periods and %d level rises: no move of the rules" % (
                gained, added, lines, first_length, periods, rises)]


def judge_move(before, after, a, b, start, end):
    """What is wrong with a line-making swap of a and b seen from two screen readings (the
    settled states before and after) and the game's exact numbers right before the swap
    and after it; an empty list when the move follows the rules."""
    board = swapped(before.board, a, b)
    first = first_line(board)
    if first is None:
        return ["the swap %s-%s makes no line" % (a, b)]
    lines = end.lines - start.lines
    if lines < 1:
        return ["the line of the swap %s-%s is not counted" % (a, b)]
    problems = judge_numbers(start, end, first[2], lines)
    if after.lines != end.lines:
        problems.append("%d lines shown, %d counted" % (after.lines, end.lines))
    if after.cursor != a:
        problems.append("the cursor left its cell %s for %s" % (a, after.cursor))
    if lines == 1 and not matches(cleared(board, first), after.board):
        problems.append("the board after the fall is not the rules' board")
    if has_line(after.board):
        problems.append("a line stands once the move has settled")
    return problems
