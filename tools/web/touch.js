// The touch controls: buttons that hold keys while a finger is on them, and taps and
// swipes on the stones, which the page turns into the cursor keys a player would press.
import { find_frame, stone_at, swap_key, text_cell, towards } from "./board.js";

// A finger that moves less than this (in CSS pixels) taps; farther, it swipes.
const swipe_distance = 16;
// How long the page waits for the game to answer one key before it gives up.
const answer_time = 1000;

// Each button holds its key from the finger's touch until it lifts, as a key is held.
export function connect_buttons(buttons, keys) {
    for (const button of buttons) {
        const code = button.dataset.key;
        const down = (event) => {
            event.preventDefault();
            button.setPointerCapture?.(event.pointerId);
            button.classList.add("held");
            keys.press("button", code);
        };
        const up = () => {
            button.classList.remove("held");
            keys.release("button", code);
        };
        button.addEventListener("pointerdown", down);
        for (const type of ["pointerup", "pointercancel", "lostpointercapture"]) {
            button.addEventListener(type, up);
        }
        // A button never takes the focus, so the space bar stays a key of the game.
        button.addEventListener("mousedown", (event) => event.preventDefault());
        button.addEventListener("contextmenu", (event) => event.preventDefault());
    }
}

function later(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
}

// Taps and swipes on the canvas. screen() gives the Text_Screen that draws it, or null
// before the machine runs.
export class Gestures {
    constructor(canvas, keys, screen) {
        this.canvas = canvas;
        this.keys = keys;
        this.screen = screen;
        this.start = null;
        this.busy = false;
        this.next = null;
        canvas.addEventListener("pointerdown", (event) => {
            this.start = { x: event.clientX, y: event.clientY, id: event.pointerId };
        });
        canvas.addEventListener("pointerup", (event) => {
            const start = this.start;
            this.start = null;
            if (start && start.id === event.pointerId) this.gesture(start, event);
        });
        canvas.addEventListener("pointercancel", () => (this.start = null));
    }

    frame() {
        const screen = this.screen();
        return screen ? find_frame((x, y) => text_cell(screen.vga, x, y)) : null;
    }

    // The text cell under a point of the page.
    cell(x, y) {
        const box = this.canvas.getBoundingClientRect();
        const g = this.screen().geometry();
        return [Math.floor((x - box.left) / box.width * g.columns),
                Math.floor((y - box.top) / box.height * g.rows)];
    }

    // A gesture made while the last one still moves the frame follows it.
    async gesture(start, end) {
        if (this.busy) {
            this.next = [start, end];
            return;
        }
        if (!this.frame()) return;
        const stone = stone_at(...this.cell(start.x, start.y));
        if (!stone) return;
        const dx = end.clientX - start.x, dy = end.clientY - start.y;
        let key = null;
        if (Math.hypot(dx, dy) >= swipe_distance) {
            key = Math.abs(dx) > Math.abs(dy) ? swap_key(stone, Math.sign(dx), 0)
                                              : swap_key(stone, 0, Math.sign(dy));
            if (!key) return;
        }
        this.busy = true;
        try {
            const frame = await this.go_to(stone);
            if (frame && key) {
                if (!frame.selected) await this.press("Space");
                if (this.frame()?.selected) this.keys.tap(key);
            }
        } finally {
            this.busy = false;
        }
        const next = this.next;
        this.next = null;
        if (next) this.gesture(...next);
    }

    // Presses a key and waits until the frame on the screen changes: the game's answer.
    async press(code) {
        const before = JSON.stringify(this.frame());
        this.keys.tap(code);
        for (let waited = 0; waited < answer_time; waited += 20) {
            await later(20);
            const now = this.frame();
            if (now && JSON.stringify(now) !== before) return now;
        }
        return null;
    }

    // Moves the frame step by step to a stone, ending a selection first; the frame there,
    // or null when the game stopped answering.
    async go_to(stone) {
        let frame = this.frame();
        for (let step = 0; frame && step < 16; step++) {
            if (frame.selected) {
                frame = await this.press("Space");
                continue;
            }
            const key = towards(frame, stone);
            if (!key) return frame;
            frame = await this.press(key);
        }
        return null;
    }
}
