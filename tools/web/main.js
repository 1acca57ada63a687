// The page: v86 boots the kernel image from this folder, the canvas shows the adapter's
// text screen, and physical keys, the touch buttons, gestures on the stones and gamepads
// go to the emulated keyboard as scancodes.
import { V86 } from "./libv86.mjs";
import { Gamepads } from "./gamepad.js";
import { CTRL_ALT_DEL, Held_Keys, scancodes } from "./keys.js";
import { Text_Screen } from "./screen.js";
import { Gestures, connect_buttons } from "./touch.js";

const canvas = document.getElementById("screen");
const status = document.getElementById("status");
const reboot = document.getElementById("reboot");
const touch = document.getElementById("touch");
const pad = document.getElementById("pad");
const keys_box = document.getElementById("keys");
// ?image=demo.elf boots the demo; only images shipped beside the page are offered.
const wanted = new URLSearchParams(location.search).get("image");
const image = ["kernel.elf", "demo.elf"].includes(wanted) ? wanted : "kernel.elf";
document.body.classList.toggle("demo", image === "demo.elf");

const emulator = new V86({
    wasm_path: "v86.wasm",
    bios: { url: "bios.bin" },
    vga_bios: { url: "vgabios.bin" },
    multiboot: { url: image },
    memory_size: 32 * 1024 * 1024,
    autostart: true,
    // The page passes keys itself, as scancodes of physical keys; v86's own handler
    // would send them a second time.
    disable_keyboard: true,
    disable_mouse: true,
    disable_speaker: true,
});
window.emulator = emulator;

const send = (codes) => emulator.keyboard_send_scancodes(codes);
const held_keys = new Held_Keys(send);
const gamepads = new Gamepads(held_keys);
let text_screen = null;
let started = false;

emulator.add_listener("emulator-started", () => {
    if (started) return;
    started = true;
    text_screen = new Text_Screen(canvas, emulator.v86.cpu.devices.vga);
    window.text_screen = text_screen;
    status.textContent = "Running " + image + ".";
    if (document.hidden) rest();
    keep_for_offline();
    const frame = (now) => {
        text_screen.draw(now);
        gamepads.poll();
        if (canvas.width !== scaled.width || canvas.height !== scaled.height) scale();
        requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
});

// The picture fills the room it has with square dots: the largest whole multiple of the
// adapter's pixels where one fits, else scaled down to the room. The touch buttons take
// their part first: below the screen when the device stands, beside it when it lies.
const scaled = { width: 0, height: 0 };
const standing = matchMedia("(orientation: portrait)");
function scale() {
    const margin = parseFloat(getComputedStyle(document.body).marginLeft);
    let width = document.documentElement.clientWidth - 2 * margin;
    let height = Infinity;
    if (document.body.classList.contains("touch")) {
        const gap = 8;
        height = innerHeight - 2 * margin;
        if (standing.matches) {
            height -= Math.max(pad.offsetHeight, keys_box.offsetHeight) + gap;
        } else {
            width -= pad.offsetWidth + keys_box.offsetWidth + 2 * gap;
        }
    }
    let factor = Math.min(width / canvas.width, height / canvas.height);
    if (factor >= 1) factor = Math.floor(factor);
    canvas.style.width = canvas.width * factor + "px";
    canvas.style.height = canvas.height * factor + "px";
    scaled.width = canvas.width;
    scaled.height = canvas.height;
}
addEventListener("resize", scale);
standing.addEventListener("change", scale);

// The touch buttons show where the device has touch, and on request anywhere.
function show_buttons(on) {
    document.body.classList.toggle("touch", on);
    touch.setAttribute("aria-pressed", String(on));
    scale();
}
touch.addEventListener("click", () => show_buttons(!document.body.classList.contains("touch")));
show_buttons(navigator.maxTouchPoints > 0 || matchMedia("(any-pointer: coarse)").matches);

connect_buttons(document.querySelectorAll(".controls button[data-key]"), held_keys);
new Gestures(canvas, held_keys, () => text_screen);

// Keys held down, so that none stays pressed in the machine when the page loses focus.
const held = new Set();

function key(event, down) {
    const codes = scancodes(event.code, down);
    if (!codes) return;
    event.preventDefault();
    if (down) held.add(event.code);
    else if (!held.delete(event.code)) return;
    send(codes);
}

function release_keys() {
    for (const code of held) send(scancodes(code, false));
    held.clear();
    held_keys.release_all();
    gamepads.forget();
}

window.addEventListener("keydown", (event) => key(event, true));
window.addEventListener("keyup", (event) => key(event, false));
window.addEventListener("blur", release_keys);

// The buttons never take the focus, so the space bar stays a key of the game.
for (const button of [reboot, touch]) {
    button.addEventListener("mousedown", (event) => event.preventDefault());
}
reboot.addEventListener("click", () => send(CTRL_ALT_DEL));

// A hidden page (another tab, a locked phone) stops the machine, and with it the game's
// clock, so that the device's processor rests; shown again, it goes on where it was.
function rest() {
    release_keys();
    emulator.stop();
}
document.addEventListener("visibilitychange", () => {
    if (!started) return;
    if (document.hidden) rest();
    else emulator.run();
});

// The service worker keeps the page's files, so that it opens and boots offline. It
// starts once the machine runs: by then the browser has every file, which the worker
// then only checks with the host. A page the worker answered asks whether a newer build
// is there; the worker keeps that one for the next visit.
function keep_for_offline() {
    if (!("serviceWorker" in navigator)) return;
    const controlled = !!navigator.serviceWorker.controller;
    const note = (text) => {
        let kept = document.getElementById("offline");
        if (!kept) {
            kept = document.createElement("span");
            kept.id = "offline";
            status.after(kept);
        }
        kept.textContent = text;
    };
    // The worker's script always checked with the host, never taken from the HTTP cache.
    navigator.serviceWorker.register("sw.js", { updateViaCache: "none" })
        .then((registration) => {
            registration.addEventListener("updatefound", () => {
                const next = registration.installing;
                next.addEventListener("statechange", () => {
                    if (next.state === "activated" && controlled) {
                        note("A new build is kept: it starts with the next visit.");
                    }
                });
            });
            if (controlled) registration.update();
            return navigator.serviceWorker.ready;
        })
        .then(() => note("Kept for playing offline."))
        .catch(() => {});
}
