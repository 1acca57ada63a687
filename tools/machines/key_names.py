"""QEMU's key names (positions on a US keyboard) for the emulators that take keys
otherwise: set-1 scancodes for v86 under Node, key events for the page. The table holds
the keys the tests press; codes above 0xFF carry the E0 prefix."""

# Name: KeyboardEvent code, set-1 scancode, and what the page's key event carries beside
# the code, the DOM key (a letter's without Shift) and the Windows virtual key code.
KEYS = {"esc": ("Escape", 0x01, "Escape", 27), "minus": ("Minus", 0x0C, "-", 189),
        "equal": ("Equal", 0x0D, "=", 187), "backspace": ("Backspace", 0x0E, "Backspace", 8),
        "tab": ("Tab", 0x0F, "Tab", 9), "ret": ("Enter", 0x1C, "Enter", 13),
        "ctrl": ("ControlLeft", 0x1D, "Control", 17),
        "shift": ("ShiftLeft", 0x2A, "Shift", 16), "shift_r": ("ShiftRight", 0x36, "Shift", 16),
        "alt": ("AltLeft", 0x38, "Alt", 18), "spc": ("Space", 0x39, " ", 32),
        "ctrl_r": ("ControlRight", 0xE01D, "Control", 17),
        "alt_r": ("AltRight", 0xE038, "Alt", 18), "up": ("ArrowUp", 0xE048, "ArrowUp", 38),
        "left": ("ArrowLeft", 0xE04B, "ArrowLeft", 37),
        "right": ("ArrowRight", 0xE04D, "ArrowRight", 39),
        "down": ("ArrowDown", 0xE050, "ArrowDown", 40),
        "delete": ("Delete", 0xE053, "Delete", 46)}
for i, d in enumerate("1234567890"):
    KEYS[d] = ("Digit" + d, 0x02 + i, d, ord(d))
for row, first in (("qwertyuiop", 0x10), ("asdfghjkl", 0x1E), ("zxcvbnm", 0x2C)):
    for i, letter in enumerate(row):
        KEYS[letter] = ("Key" + letter.upper(), first + i, letter, ord(letter.upper()))
BY_CODE = {code: (key, virtual) for code, _, key, virtual in KEYS.values()}


def chord(keys):
    """'ctrl-alt-delete' -> the key names, pressed in this order and released in reverse."""
    return keys.split("-") if keys != "minus" else [keys]


def scancodes(name, down):
    code = KEYS[name][1] | (0 if down else 0x80)
    return [0xE0, code & 0xFF] if code > 0xFF else [code]


def event_code(name):
    return KEYS[name][0]


def page_key(code):
    """The DOM key and Windows virtual key code of a KeyboardEvent code."""
    return BY_CODE[code]
