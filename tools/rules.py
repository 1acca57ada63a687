"""The match rules of Rowbreaker, written out a second time, apart from the kernel, to judge
what the game does: which line a board clears first, how the stones above it fall, what
a move scores and how much time it buys. A board is a list of 8 columns of 8 kinds
(row 0 at the top); None stands for a stone the checker cannot know (a new one)."""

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


def score_range(first_length, lines, delay):
    """Least and most points a move earns whose first line has first_length stones and
    which clears `lines` lines in all (the cascade's lines are 3 to 6 stones long)."""
    first = line_points(first_length, delay, True)
    rest = lines - 1
    return (first + rest * line_points(3, delay, False),
            first + rest * line_points(6, delay, False))


def delay(level):
    """The clock's period in ms at a level: 500, shortened by a quarter each level."""
    d = 500
    for _ in range(level - 1):
        d = max(1, d * 3 // 4)
    return d


def judge_move(before, after, a, b, periods):
    """What is wrong with a line-making swap of a and b seen from two screen readings (the
    settled states before and after, at the same level), when up to `periods` clock periods
    may have passed; an empty list when the move follows the rules. Each period gives a
    point and takes a unit of time, and time above the full 120 becomes points."""
    problems = []
    board = swapped(before.board, a, b)
    first = first_line(board)
    if first is None:
        return ["the swap %s-%s makes no line" % (a, b)]
    lines = after.lines - before.lines
    if lines < 1:
        return ["the line of the swap %s-%s is not counted" % (a, b)]
    period = delay(before.level)
    low, high = score_range(first[2], lines, period)
    most_time = 8 * (first[2] if lines == 1 else 6 * lines)
    overflow = max(0, 3 * before.time_bar + 2 + most_time - 120)
    gained = after.score - before.score
    if not low <= gained <= high + periods + overflow:
        problems.append("%d points for %d lines, expected %d to %d" % (
            gained, lines, low, high + periods + overflow))
    if after.cursor != a:
        problems.append("the cursor left its cell %s for %s" % (a, after.cursor))
    if lines == 1:
        if not matches(cleared(board, first), after.board):
            problems.append("the board after the fall is not the rules' board")
        if not overflow:
            if gained - low > periods:
                problems.append("%d points more than a line of %d gives" % (gained - low, first[2]))
            added = 3 * (after.time_bar - before.time_bar)
            if not line_time(first[2]) - periods - 3 <= added <= line_time(first[2]) + 3:
                problems.append("%d units of time for a line of %d" % (added, first[2]))
    if has_line(after.board):
        problems.append("a line stands once the move has settled")
    return problems
