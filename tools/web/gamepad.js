// A gamepad in the browser's standard mapping: the d-pad and the left stick move the
// cursor, A selects, B is Esc and Start is S, each held as the key is.

const buttons = { 12: "ArrowUp", 13: "ArrowDown", 14: "ArrowLeft", 15: "ArrowRight",
                  0: "Space", 1: "Escape", 9: "KeyS" };
// How far the stick must lean to count as a cursor key.
const lean = 0.5;

function held(pad) {
    const codes = new Set();
    for (const [index, code] of Object.entries(buttons)) {
        if (pad.buttons[index]?.pressed) codes.add(code);
    }
    const [x = 0, y = 0] = pad.axes;
    if (x < -lean) codes.add("ArrowLeft");
    if (x > lean) codes.add("ArrowRight");
    if (y < -lean) codes.add("ArrowUp");
    if (y > lean) codes.add("ArrowDown");
    return codes;
}

// Called once a frame: the keys whose state changed since the last look go to the machine.
export class Gamepads {
    constructor(keys) {
        this.keys = keys;
        this.down = new Map(); // holder name -> set of codes held
    }

    poll() {
        if (!navigator.getGamepads) return;
        const seen = new Set();
        for (const pad of navigator.getGamepads()) {
            if (!pad || pad.mapping !== "standard") continue;
            const name = "gamepad" + pad.index;
            seen.add(name);
            const now = held(pad);
            const before = this.down.get(name) || new Set();
            for (const code of before) if (!now.has(code)) this.keys.release(name, code);
            for (const code of now) {
                if (!before.has(code)) this.keys.press(name, code);
            }
            this.down.set(name, now);
        }
        for (const [name, codes] of this.down) {
            if (seen.has(name)) continue;
            for (const code of codes) this.keys.release(name, code);
            this.down.delete(name);
        }
    }

    // The keys let go, as when the page is hidden: the next look presses them again.
    forget() {
        this.down.clear();
    }
}
