"""What the product shows, as the host reads it off the text screen: the texts of the demo
and the game, their places (column, row) and looks (attributes). The tests and tools that
watch a machine state them here once, apart from the kernel's sources they check."""

# The demo: a banner in row 10, yellow on red, that the keys 1 and 2 rotate by one cell,
# and below it a counter at each place, counting in hexadecimal ("0x1F").
BANNER = "Du kannst mich mit 1 nach links verschieben, und mit 2 nach rechts. "
BANNER_ROW = 10
BANNER_COLOUR = 78
COUNTERS = [(0, 21), (60, 22), (20, 23)]
COUNTER = r"0x([0-9A-F]+)"


def text_at(cells, x, y, length):
    """The text of length cells from (x, y) on, of one reading of the screen."""
    start = 80 * y + x
    return bytes(c for c, _ in cells[start:start + length]).decode("cp437")


def rotated(offset):
    """The banner as it stands after offset presses of the key 2."""
    return "".join(BANNER[(offset + i) % len(BANNER)] for i in range(len(BANNER)))


def banner_cells(cells):
    """The banner's cells, (character, attribute) each, of one reading of the screen."""
    start = 80 * BANNER_ROW
    return cells[start:start + len(BANNER)]


# The game's introduction, grey from the top of a clean screen, and its question's row.
INTRO_COLOUR = 7
WELCOME = "Willkommen zu Rowbreaker"
RULES = [
    "Ziel des Spiels ist es, 3 oder mehr gleichfarbige Steine in eine Reihe",
    "zu bekommen. Dazu darf aber immer nur ein einziger Stein bewegt werden.",
    "Ergeben sich durch den einen bewegten Stein keine Reihen von 3 oder mehr",
    "Steinen die sich dann in Luft aufloesen, bewegt sich der Stein wieder",
    "zurueck und es gibt Punktabzug.",
    "Je hoeher das Level desto schneller verbraucht sich das Zeitpolster.",
    "Steuerung: Den zu vertauschenden Stein auswaehlen, und dann mit einer",
    "der Richtungstasten den Tauschpartner auswaehlen.",
]
QUESTION = "(t)astenbelegung aendern  oder  (s)piel starten?"
INTRO = ["", WELCOME] + RULES + ["", QUESTION]
QUESTION_ROW = len(INTRO) - 1
# The key dialog's questions, after T, in the order it asks them.
KEY_QUESTIONS = ["Taste fuer nach oben?", "Taste fuer nach unten?", "Taste fuer nach links?",
                 "Taste fuer nach rechts?", "Taste fuer auswaehlen?"]

# The game screen's labels, (column, row, text): the status panel's and the time bar's.
TIME_LEFT = "Time left:"
LABELS = [(64, 1, "Level:"), (64, 3, "Score:"), (64, 6, "Lines eliminated"), (3, 1, TIME_LEFT)]

# The band of a level rise and of the end of a game, white on blue, rows 7 to 17: large
# letters on it, at the end of a game then its words below them.
BAND_COLOUR = 31
GAME_OVER = "GAME OVER"
GAME_OVER_WORDS = [(4, 15, "... weil du nix kannst!"), (4, 16, "Press any key to quit.")]


def game_over_words(cells):
    """Whether one reading of the screen shows GAME OVER's words, all of them drawn."""
    return all(text_at(cells, x, y, len(text)) == text for x, y, text in GAME_OVER_WORDS)
