// Draws the emulated VGA adapter's text screen on a canvas the way a monitor would show
// it: characters and attributes from text memory, glyphs from the font in plane 2 (so
// fonts a kernel loads show as loaded), colours through the attribute palette and the DAC.
// Only cells whose character, attribute or glyph changed are drawn again.

const cursor_period = 267; // ms per cursor phase: 16 frames of 60 Hz
const blink_period = 2 * cursor_period; // characters blink at half the cursor's rate

// Plane 2 offsets of the eight character maps, in the order the map select bits count.
const map_offsets = [0x0000, 0x4000, 0x8000, 0xc000, 0x2000, 0x6000, 0xa000, 0xe000];

export class Text_Screen {
    constructor(canvas, vga) {
        this.canvas = canvas;
        this.context = canvas.getContext("2d");
        this.vga = vga;
        this.drawn = null; // per cell: character | attribute << 8 | phase bits, as drawn
        this.font = new Uint8Array(2 * 8192);
        this.palette = new Uint32Array(16);
        this.onframe = null; // called with the time of every frame that changed the canvas
    }

    // The adapter's geometry: 9-dot cells unless the sequencer's clocking mode says 8.
    geometry() {
        const vga = this.vga;
        return {
            columns: vga.max_cols,
            rows: vga.max_rows,
            width: vga.clocking_mode & 1 ? 8 : 9,
            height: (vga.max_scan_line & 0x1f) + 1,
        };
    }

    resize(g) {
        this.canvas.width = g.columns * g.width;
        this.canvas.height = g.rows * g.height;
        this.image = this.context.createImageData(this.canvas.width, this.canvas.height);
        this.pixels = new Uint32Array(this.image.data.buffer);
        this.drawn = new Int32Array(g.columns * g.rows).fill(-1);
        this.geometry_drawn = g;
    }

    // Attribute bit 3 picks map A when set and map B when clear; with one map for both,
    // it is an ordinary intensity bit.
    read_font(height) {
        const select = this.vga.character_map_select;
        const a = map_offsets[((select >> 2) & 3) | ((select >> 3) & 4)];
        const b = map_offsets[(select & 3) | ((select >> 2) & 4)];
        const plane2 = this.vga.plane2;
        let changed = false;
        for (const [map, base] of [[a, 0], [b, 8192]]) {
            for (let code = 0; code < 256; code++) {
                for (let row = 0; row < height; row++) {
                    const bits = plane2[map + 32 * code + row];
                    if (this.font[base + 32 * code + row] !== bits) {
                        this.font[base + 32 * code + row] = bits;
                        changed = true;
                    }
                }
            }
        }
        return changed;
    }

    read_palette() {
        const vga = this.vga;
        let changed = false;
        for (let i = 0; i < 16; i++) {
            const rgb = vga.vga256_palette[vga.dac_mask & vga.dac_map[i & vga.color_plane_enable]];
            // ImageData is RGBA in memory, so little-endian words hold it as ABGR.
            const abgr = 0xff000000 | ((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >> 16) & 0xff);
            if (this.palette[i] !== abgr >>> 0) {
                this.palette[i] = abgr >>> 0;
                changed = true;
            }
        }
        return changed;
    }

    draw(now) {
        const vga = this.vga;
        if (vga.graphical_mode) return;
        const g = this.geometry();
        const old = this.geometry_drawn;
        if (!old || old.columns !== g.columns || old.rows !== g.rows || old.width !== g.width ||
            old.height !== g.height) {
            this.resize(g);
        }
        if (this.read_font(g.height) | this.read_palette()) this.drawn.fill(-1);

        const blink = (vga.attribute_mode & 8) !== 0;
        const blink_on = Math.floor(now / blink_period) % 2 === 0;
        const cursor_on = Math.floor(now / cursor_period) % 2 === 0 &&
            !(vga.cursor_scanline_start & 0x20);
        const cursor = vga.cursor_address - vga.start_address;
        const memory = vga.vga_memory;
        const start = vga.start_address << 1;
        let changed = false;
        for (let cell = 0; cell < g.columns * g.rows; cell++) {
            const code = memory[start + 2 * cell];
            const attribute = memory[start + 2 * cell + 1];
            let state = code | (attribute << 8);
            if (blink && attribute & 0x80 && blink_on) state |= 1 << 16;
            if (cell === cursor && cursor_on) state |= 1 << 17;
            if (this.drawn[cell] === state) continue;
            this.drawn[cell] = state;
            this.draw_cell(g, cell, code, attribute, blink, blink_on, cell === cursor && cursor_on);
            changed = true;
        }
        if (changed) {
            this.context.putImageData(this.image, 0, 0);
            if (this.onframe) this.onframe(now);
        }
    }

    draw_cell(g, cell, code, attribute, blink, blink_on, cursor) {
        const vga = this.vga;
        const fg = this.palette[attribute & 15];
        // With blinking on, attribute bit 7 blinks the character instead of brightening
        // the background.
        const bg = this.palette[blink ? (attribute >> 4) & 7 : attribute >> 4];
        const hidden = blink && attribute & 0x80 && !blink_on;
        const glyph = (attribute & 8 ? 0 : 8192) + 32 * code;
        // In line-graphics mode the 9th dot repeats the 8th for the box-drawing codes, so
        // their lines join across cells.
        const repeat = g.width === 9 && vga.attribute_mode & 4 && code >= 0xc0 && code <= 0xdf;
        const start = vga.cursor_scanline_start & 0x1f;
        const end = vga.cursor_scanline_end & 0x1f;
        const x0 = (cell % g.columns) * g.width;
        const y0 = Math.floor(cell / g.columns) * g.height;
        const stride = this.canvas.width;
        for (let row = 0; row < g.height; row++) {
            let bits = hidden ? 0 : this.font[glyph + row];
            if (cursor && row >= start && row <= end) bits = 0xff;
            const line = (y0 + row) * stride + x0;
            for (let dot = 0; dot < 8; dot++) {
                this.pixels[line + dot] = bits & (0x80 >> dot) ? fg : bg;
            }
            if (g.width === 9) {
                const ninth = (repeat && bits & 1) || (cursor && row >= start && row <= end);
                this.pixels[line + 8] = ninth ? fg : bg;
            }
        }
    }
}
