// The game's board as a player sees it on the text screen: 8 x 8 stones of 4 x 2 cells
// at column 17 + 6c, row 1 + 3r, and the cursor frame around one of them, drawn with the
// half and full blocks in brown, or blue and green while the stone is selected.

const columns = 80;
const size = 8;
const lower_half = 220, upper_half = 223, full_block = 219;
const brown = 6, blue = 1, green = 2;
const steps = { ArrowRight: [1, 0], ArrowLeft: [-1, 0], ArrowDown: [0, 1], ArrowUp: [0, -1] };

const stone_x = (column) => 17 + 6 * column;
const stone_y = (row) => 1 + 3 * row;

// The cells of the frame around a stone: character and place.
function ring(column, row) {
    const x = stone_x(column), y = stone_y(row);
    const cells = [];
    for (let k = -1; k < 5; k++) {
        cells.push([x + k, y - 1, lower_half], [x + k, y + 2, upper_half]);
    }
    for (const k of [0, 1]) cells.push([x - 1, y + k, full_block], [x + 4, y + k, full_block]);
    return cells;
}

// The frame on the screen: { column, row, selected }, or null when there is not exactly
// one. cell(x, y) gives [character, attribute] of a text cell.
export function find_frame(cell) {
    const found = [];
    for (let column = 0; column < size; column++) {
        for (let row = 0; row < size; row++) {
            const cells = ring(column, row);
            const colour = cell(cells[0][0], cells[0][1])[1];
            if (![brown, blue, green].includes(colour)) continue;
            // Frames of vertical neighbours share a row, so every cell must match.
            if (cells.every(([x, y, c]) => {
                const [character, attribute] = cell(x, y);
                return character === c && attribute === colour;
            })) {
                found.push({ column, row, selected: colour !== brown });
            }
        }
    }
    return found.length === 1 ? found[0] : null;
}

// The stone whose place (with its share of the frame around it) holds text cell x, y.
export function stone_at(x, y) {
    const column = Math.floor((x - 16) / 6), row = Math.floor(y / 3);
    return column >= 0 && column < size && row >= 0 && row < size && y < 3 * size + 1
        ? { column, row } : null;
}

// The cursor key of the next step from a stone towards another the short way round (the
// cursor wraps at the board's edges), columns first; null when there.
export function towards(from, to) {
    const dc = (to.column - from.column + size) % size;
    const dr = (to.row - from.row + size) % size;
    if (dc) return dc <= size / 2 ? "ArrowRight" : "ArrowLeft";
    if (dr) return dr <= size / 2 ? "ArrowDown" : "ArrowUp";
    return null;
}

// The cursor key that swaps a stone with its neighbour dx, dy (each -1, 0 or 1, one of
// them 0), or null where the neighbour is off the board.
export function swap_key(stone, dx, dy) {
    const c = stone.column + dx, r = stone.row + dy;
    if (c < 0 || c >= size || r < 0 || r >= size) return null;
    return Object.keys(steps).find((k) => steps[k][0] === dx && steps[k][1] === dy);
}

export function text_cell(vga, x, y) {
    const at = (vga.start_address << 1) + 2 * (columns * y + x);
    return [vga.vga_memory[at], vga.vga_memory[at + 1]];
}
