// The page: v86 boots the kernel image from this folder, the canvas shows the adapter's
// text screen, and physical keys go to the emulated keyboard as scancodes.
import { V86 } from "./libv86.mjs";
import { CTRL_ALT_DEL, scancodes } from "./keys.js";
import { Text_Screen } from "./screen.js";

const canvas = document.getElementById("screen");
const status = document.getElementById("status");
const reboot = document.getElementById("reboot");
// ?image=demo.elf boots the demo; only images shipped beside the page are offered.
const wanted = new URLSearchParams(location.search).get("image");
const image = ["kernel.elf", "demo.elf"].includes(wanted) ? wanted : "kernel.elf";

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

emulator.add_listener("emulator-started", () => {
    const screen = new Text_Screen(canvas, emulator.v86.cpu.devices.vga);
    window.text_screen = screen;
    status.textContent = "Running " + image + ".";
    const frame = (now) => {
        screen.draw(now);
        if (canvas.width !== scaled.width || canvas.height !== scaled.height) scale();
        requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
});

// The largest whole multiple of the adapter's pixels that fits the window keeps every
// glyph dot square and sharp.
const scaled = { width: 0, height: 0 };
function scale() {
    const room = document.documentElement.clientWidth - 32;
    const factor = Math.max(1, Math.floor(room / canvas.width));
    canvas.style.width = canvas.width * factor + "px";
    canvas.style.height = canvas.height * factor + "px";
    scaled.width = canvas.width;
    scaled.height = canvas.height;
}
addEventListener("resize", scale);

// Keys held down, so that none stays pressed in the machine when the page loses focus.
const held = new Set();

function key(event, down) {
    const codes = scancodes(event.code, down);
    if (!codes) return;
    event.preventDefault();
    if (down) held.add(event.code);
    else if (!held.delete(event.code)) return;
    emulator.keyboard_send_scancodes(codes);
}

window.addEventListener("keydown", (event) => key(event, true));
window.addEventListener("keyup", (event) => key(event, false));
window.addEventListener("blur", () => {
    for (const code of held) emulator.keyboard_send_scancodes(scancodes(code, false));
    held.clear();
});

// The button never takes the focus, so the space bar stays a key of the game.
reboot.addEventListener("mousedown", (event) => event.preventDefault());
reboot.addEventListener("click", () => emulator.keyboard_send_scancodes(CTRL_ALT_DEL));
