// Headless Chromium for the tests, driven by playwright-core: one JSON command a line on
// standard input, one JSON answer a line on standard output. Uses the system's Chromium
// (the first `chromium` on PATH, or $CHROMIUM); it never fetches a browser of its own.
// Usage: node browser.mjs <node_modules folder>
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import path from "node:path";
import readline from "node:readline";

const modules = process.argv[2];
const { chromium } = createRequire(path.join(modules, "noop.js"))("playwright-core");

function find_chromium() {
    if (process.env.CHROMIUM) return process.env.CHROMIUM;
    return execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
}

const answer = (reply) => process.stdout.write(JSON.stringify(reply) + "\n");

let browser;
let page;
const requests = [];

const commands = {
    async open({ url, width, height }) {
        page = await browser.newPage({ viewport: { width, height }, deviceScaleFactor: 1 });
        // A loaded host can take far longer than the 30 s default to load the page.
        page.setDefaultTimeout(120000);
        page.on("request", (request) => requests.push(request.url()));
        page.on("pageerror", (error) => requests.push("error: " + error.message));
        await page.goto(url);
        return {};
    },
    // The body of a function run in the page; its value comes back.
    async evaluate({ body }) {
        return { value: await page.evaluate(new Function(body)) };
    },
    async keys({ codes, down }) {
        for (const code of codes) await (down ? page.keyboard.down(code) : page.keyboard.up(code));
        return {};
    },
    async click({ selector }) {
        await page.click(selector);
        return {};
    },
    async screenshot({ selector }) {
        const png = await page.locator(selector).screenshot();
        return { png: png.toString("base64") };
    },
    async requests() {
        return { requests };
    },
};

try {
    // A sandbox needs user namespaces that root in a container does not get.
    const args = process.getuid() === 0 ? ["--no-sandbox"] : [];
    browser = await chromium.launch({ executablePath: find_chromium(), headless: true, args });
    answer({ ready: browser.version() });
} catch (error) {
    answer({ error: "the browser did not start: " + error.message });
    process.exit(1);
}

for await (const line of readline.createInterface({ input: process.stdin })) {
    const command = JSON.parse(line);
    try {
        answer(await commands[command.op](command));
    } catch (error) {
        answer({ error: error.message });
    }
}
await browser.close();
