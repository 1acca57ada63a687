"""QEMU's key names (positions on a US keyboard) for the emulators that take keys
otherwise: set-1 scancodes for v86 under Node, KeyboardEvent codes for the page. The
table holds the keys the tests press; codes above 0xFF carry the E0 prefix."""

KEYS = {"esc": ("Escape", 0x01), "minus": ("Minus", 0x0C), "equal": ("Equal", 0x0D),
        "backspace": ("Backspace", 0x0E), "tab": ("Tab", 0x0F), "ret": ("Enter", 0x1C),
        "ctrl": ("ControlLeft", 0x1D), "shift": ("ShiftLeft", 0x2A),
        "shift_r": ("ShiftRight", 0x36), "alt": ("AltLeft", 0x38), "spc": ("Space", 0x39),
        "ctrl_r": ("ControlRight", 0xE01D), "alt_r": ("AltRight", 0xE038),
        "up": ("ArrowUp", 0xE048), "left": ("ArrowLeft", 0xE04B),
        "right": ("ArrowRight", 0xE04D), "down": ("ArrowDown", 0xE050),
        "delete": ("Delete", 0xE053)}
for i, d in enumerate("1234567890"):
    KEYS[d] = ("Digit" + d, 0x02 + i)
for row, first in (("qwertyuiop", 0x10), ("asdfghjkl", 0x1E), ("zxcvbnm", 0x2C)):
    for i, letter in enumerate(row):
        KEYS[letter] = ("Key" + letter.upper(), first + i)


def chord(keys):
    """'ctrl-alt-delete' -> the key names, pressed in this order and released in reverse."""
    return keys.split("-") if keys != "minus" else [keys]


def scancodes(name, down):
    code = KEYS[name][1] | (0 if down else 0x80)
    return [0xE0, code & 0xFF] if code > 0xFF else [code]


def event_code(name):
    return KEYS[name][0]
