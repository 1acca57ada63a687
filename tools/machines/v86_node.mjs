// v86 under Node as a second emulator for the tests: one JSON command a line on standard
// input, one JSON answer a line on standard output.
// Usage: node v86_node.mjs <node_modules folder> (--multiboot|--cdrom) <image>
import fs from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { pathToFileURL } from "node:url";

const [modules, kind, image] = process.argv.slice(2);
const v86_build = path.join(modules, "v86", "build");
const { V86 } = await import(pathToFileURL(path.join(v86_build, "libv86.mjs")));

const file = (name) => {
    const bytes = fs.readFileSync(name);
    return { buffer: bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length) };
};
const seabios = "/usr/share/seabios";
const emulator = new V86({
    wasm_path: path.join(v86_build, "v86.wasm"),
    bios: file(path.join(seabios, "bios.bin")),
    vga_bios: file(path.join(seabios, "vgabios-stdvga.bin")),
    [kind === "--cdrom" ? "cdrom" : "multiboot"]: file(image),
    memory_size: 32 * 1024 * 1024,
    autostart: true,
});
const answer = (reply) => process.stdout.write(JSON.stringify(reply) + "\n");

const commands = {
    // The 80 x 25 cells of text memory, character and attribute interleaved.
    cells() {
        const vga = emulator.v86.cpu.devices.vga;
        const start = vga.start_address << 1;
        return { cells: Buffer.from(vga.vga_memory.slice(start, start + 4000)).toString("base64") };
    },
    // Guest memory, for the machine's own clock.
    memory({ address, size }) {
        return { bytes: Buffer.from(emulator.read_memory(address, size)).toString("base64") };
    },
    keys({ codes }) {
        emulator.keyboard_send_scancodes(codes);
        return {};
    },
};

await new Promise((started) => emulator.add_listener("emulator-started", started));
answer({ ready: true });
for await (const line of readline.createInterface({ input: process.stdin })) {
    const command = JSON.parse(line);
    answer(commands[command.op](command));
}
emulator.destroy();
process.exit(0);
