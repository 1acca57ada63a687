// Physical keys to PS/2 scancodes (set 1, as the 8042 hands them to the kernel).
// KeyboardEvent.code names a key by its place on the keyboard, whatever layout the
// host uses, so the kernel's own German layout decides which character it types.
// Keys with an E0 prefix are the ones a PC keyboard added beside the original 83.

const plain = {
    Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06,
    Digit6: 0x07, Digit7: 0x08, Digit8: 0x09, Digit9: 0x0a, Digit0: 0x0b, Minus: 0x0c,
    Equal: 0x0d, Backspace: 0x0e, Tab: 0x0f, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13,
    KeyT: 0x14, KeyY: 0x15, KeyU: 0x16, KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1a,
    BracketRight: 0x1b, Enter: 0x1c, ControlLeft: 0x1d, KeyA: 0x1e, KeyS: 0x1f, KeyD: 0x20,
    KeyF: 0x21, KeyG: 0x22, KeyH: 0x23, KeyJ: 0x24, KeyK: 0x25, KeyL: 0x26, Semicolon: 0x27,
    Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2a, Backslash: 0x2b, KeyZ: 0x2c, KeyX: 0x2d,
    KeyC: 0x2e, KeyV: 0x2f, KeyB: 0x30, KeyN: 0x31, KeyM: 0x32, Comma: 0x33, Period: 0x34,
    Slash: 0x35, ShiftRight: 0x36, NumpadMultiply: 0x37, AltLeft: 0x38, Space: 0x39,
    CapsLock: 0x3a, F1: 0x3b, F2: 0x3c, F3: 0x3d, F4: 0x3e, F5: 0x3f, F6: 0x40, F7: 0x41,
    F8: 0x42, F9: 0x43, F10: 0x44, NumLock: 0x45, ScrollLock: 0x46, Numpad7: 0x47,
    Numpad8: 0x48, Numpad9: 0x49, NumpadSubtract: 0x4a, Numpad4: 0x4b, Numpad5: 0x4c,
    Numpad6: 0x4d, NumpadAdd: 0x4e, Numpad1: 0x4f, Numpad2: 0x50, Numpad3: 0x51,
    Numpad0: 0x52, NumpadDecimal: 0x53, IntlBackslash: 0x56, F11: 0x57, F12: 0x58,
};

const extended = {
    NumpadEnter: 0x1c, ControlRight: 0x1d, NumpadDivide: 0x35, AltRight: 0x38, Home: 0x47,
    ArrowUp: 0x48, PageUp: 0x49, ArrowLeft: 0x4b, ArrowRight: 0x4d, End: 0x4f,
    ArrowDown: 0x50, PageDown: 0x51, Insert: 0x52, Delete: 0x53, MetaLeft: 0x5b,
    MetaRight: 0x5c, ContextMenu: 0x5d,
};

// The bytes a keyboard sends when the key goes down or up (the break code has bit 7
// set), or null for a key it does not have.
export function scancodes(code, down) {
    const release = down ? 0 : 0x80;
    if (code in plain) return [plain[code] | release];
    if (code in extended) return [0xe0, extended[code] | release];
    return null;
}

// What a keyboard sends for Ctrl+Alt+Del pressed and released; the host system keeps
// the real chord for itself.
export const CTRL_ALT_DEL = [0x1d, 0x38, 0xe0, 0x53, 0xe0, 0xd3, 0xb8, 0x9d];

// A keyboard repeats a held key's make code, as the kernel set it up (250 ms, then 30 a
// second); buttons and gamepads hold keys the same way.
const repeat_delay = 250;
const repeat_interval = 33;

// Keys held by the page's own controls, each by one holder (a button, a gamepad): a press
// sends the make code and repeats it while held; a release sends the break.
export class Held_Keys {
    constructor(send) {
        this.send = send;
        this.held = new Map(); // holder + code -> repeat timer
    }

    press(holder, code) {
        const name = holder + " " + code;
        if (this.held.has(name)) return;
        this.send(scancodes(code, true));
        this.held.set(name, setTimeout(() => {
            this.held.set(name, setInterval(() => this.send(scancodes(code, true)),
                                            repeat_interval));
        }, repeat_delay));
    }

    release(holder, code) {
        const name = holder + " " + code;
        if (!this.held.has(name)) return;
        const timer = this.held.get(name);
        clearTimeout(timer);
        clearInterval(timer);
        this.held.delete(name);
        this.send(scancodes(code, false));
    }

    release_all() {
        for (const name of [...this.held.keys()]) {
            const [holder, code] = name.split(" ");
            this.release(holder, code);
        }
    }

    // A key pressed and let go at once.
    tap(code) {
        this.send([...scancodes(code, true), ...scancodes(code, false)]);
    }
}
