"""The page of make web in headless Chromium, beyond what the boot screen, demo and game
tests check there: it loads nothing from elsewhere, its button reboots the machine, it
fits and plays on a phone (buttons, taps and swipes), takes a gamepad, rests while hidden
and boots offline after one visit. The cases of one set-up (the demo, a desktop, a phone
standing or lying) share its page, booted once; those with a folder of their own do not."""
import json
import os
import re
import shutil
import time

import pytest

from test_boot_screen import title_row
from test_demo import banner
from tools.machines import symbols
from tools.machines.paths import BUILD
from tools.machines.product import BANNER, QUESTION, rotated
from tools.player import player, rules
from tools.player.player import State
from tools.web import worker
from tools.web.web_page import WEB, Page

KERNEL = os.path.join(BUILD, "kernel.elf")
ARROWS = {"right": "→", "left": "←", "up": "↑", "down": "↓"}


# Phones as the page meets them: a portrait and a landscape viewport, touch, 3 dots a pixel.
PORTRAIT, LANDSCAPE = (390, 844), (844, 390)

# The pages the cases share, one a set-up: the cases of a set-up run on one page.
SETUPS = {"demo": dict(image="demo.elf"),
          "desktop": dict(image="kernel.elf"),
          "portrait": dict(image="kernel.elf", width=PORTRAIT[0], height=PORTRAIT[1], phone=True),
          "landscape": dict(image="kernel.elf", width=LANDSCAPE[0], height=LANDSCAPE[1],
                            phone=True)}

# What a case may change of the page beyond its machine: where it is scrolled to, the
# touch buttons shown, the page hidden, a gamepad put in place of the browser's.
PAGE_STATE = """
return [scrollX, scrollY, document.body.classList.contains("touch"), document.hidden,
        Object.hasOwn(navigator, "getGamepads")];
"""


def at_start(p):
    """The machine shows what it showed once booted: the banner, or the introduction."""
    if p.setup == "demo":
        return banner(p)[0] == BANNER
    return any(QUESTION in r for r in p.text())


@pytest.fixture(scope="module")
def opened(request):
    """The page of a set-up, booted once for its cases, and its state then."""
    with Page(**SETUPS[request.param]) as p:
        p.setup = request.param
        p.wait_for(lambda: at_start(p), timeout=120, what="the machine booted")
        p.first_state = p.evaluate(PAGE_STATE)
        yield p


@pytest.fixture
def page(opened):
    """The set-up's page as it was once booted: a game that a case before left running
    ends by Esc, and the introduction follows; a page changed otherwise loads again."""
    p = opened
    if p.evaluate(PAGE_STATE) != p.first_state or (p.setup == "demo" and not at_start(p)):
        p.load()
    elif not at_start(p):
        p.send_keys("esc")
    p.wait_for(lambda: at_start(p), timeout=120, what="the machine at its start")
    return p


@pytest.mark.parametrize("opened", ["demo"], indirect=True)
def test_everything_comes_from_the_page_folder(page):
    p = page
    origin = p.url.split("?")[0]
    requests = p.requests()
    # Nothing it asks for is missing (the favicon was once).
    missing = [(url, status) for url, status in p.answers if status >= 400]
    assert not missing, missing
    assert not [r for r in requests if r.startswith("error:")], requests
    assert [r for r in requests if not r.startswith((origin, "blob:" + origin))] == []
    names = {r[len(origin):] for r in requests if r.startswith(origin)}
    assert {"v86.wasm", "bios.bin", "vgabios.bin", "demo.elf"} <= names


@pytest.mark.parametrize("opened", ["demo"], indirect=True)
def test_the_button_reboots_into_the_system_again(page):
    p = page
    p.send_keys("2")
    p.wait_for(lambda: banner(p)[0] == rotated(1), timeout=20, what="the banner moved")
    p.click("#reboot")
    # Only a new start of the system brings the banner back to where it began.
    p.wait_for(lambda: banner(p)[0] == BANNER, timeout=120, what="the banner after reboot")
    assert title_row(p.cells()) is not None, "the boot screen again"


# Where the screen and each shown control lie in the viewport, [left, top, width, height],
# with the page's size; read without scrolling, as the page first shows.
LAYOUT = """
const box = (e) => {
    const b = e.getBoundingClientRect();
    return [b.left, b.top, b.width, b.height];
};
const shown = [...document.querySelectorAll("button")].filter((b) => b.offsetParent);
return { screen: box(document.querySelector("#screen")),
         buttons: shown.map((b) => [b.getAttribute("aria-label") || b.textContent, box(b)]),
         scroll: [document.documentElement.scrollWidth, innerWidth, scrollX, scrollY] };
"""

# The contrast of each element's text against the page's background (WCAG's ratio).
CONTRAST = """
const rgb = (c) => c.match(/[\\d.]+/g).slice(0, 3).map(Number);
const light = (c) => {
    const [r, g, b] = rgb(c).map((v) => v / 255)
        .map((v) => v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
};
const behind = (e) => {
    for (; e; e = e.parentElement) {
        const c = getComputedStyle(e).backgroundColor;
        if (!c.startsWith("rgba") || !c.endsWith(", 0)")) return c;
    }
    return "rgb(255, 255, 255)";
};
return [...document.querySelectorAll("p, a, h3, span, button, kbd")]
    .filter((e) => e.offsetParent && e.textContent.trim())
    .map((e) => {
        const [a, b] = [light(getComputedStyle(e).color), light(behind(e))];
        return [e.tagName + " " + e.textContent.trim().slice(0, 20),
                (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05)];
    });
"""


def inside(box, width, height):
    left, top, w, h = box
    return left >= 0 and top >= 0 and left + w <= width and top + h <= height


def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def started(p):
    """A game started by a tap on S, once its board has settled."""
    p.wait_for_text(QUESTION, timeout=120)
    p.tap("[aria-label=S]")
    return p.wait_for(lambda: complete(p), timeout=60, what="a settled board")


def complete(p):
    state = State(p.cells())
    return state if state.complete else None


def cursor_at(p, where):
    return p.wait_for(lambda: State(p.cells()).cursor == where, timeout=30,
                      what="the frame on %s" % (where,))


def failed_swap(board):
    """A stone and its right neighbour, of different kinds, whose swap makes no line."""
    return next(((c, r), (c + 1, r)) for c in range(7) for r in range(8)
                if board[c][r] != board[c + 1][r]
                and not rules.has_line(rules.swapped(board, (c, r), (c + 1, r))))


def stone_point(p, stone):
    """The middle of a stone on the page, in CSS pixels of the viewport."""
    left, top, width, height, _, _ = p.box("#screen")
    x, y = 17 + 6 * stone[0] + 2, 1 + 3 * stone[1] + 1
    return left + x * width / 80, top + y * height / 25


def touch_labels(p):
    return "Leertaste" in {label for label, _ in p.evaluate(LAYOUT)["buttons"]}


@pytest.mark.parametrize("opened", ["desktop"], indirect=True)
def test_the_page_reads_well_and_shows_touch_buttons_on_request(page):
    p = page
    low = [(what, ratio) for what, ratio in p.evaluate(CONTRAST) if ratio < 4.5]
    assert not low, low
    # A desktop shows no touch buttons unless asked for them.
    assert not touch_labels(p)
    p.click("#touch")
    p.wait_for(lambda: touch_labels(p), timeout=30, what="the touch buttons on request")
    # And puts them away on a second request, as the cases after want the page.
    p.click("#touch")
    p.wait_for(lambda: not touch_labels(p), timeout=30, what="the touch buttons put away")


# A gamepad of the standard mapping that the page finds, with buttons and axes the test
# moves as a thumb would.
GAMEPAD = """
window.pad = { index: 0, id: "test pad", mapping: "standard", connected: true,
               buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })),
               axes: [0, 0, 0, 0] };
navigator.getGamepads = () => [window.pad];
"""
# Standard mapping: A 0, B 1, Start 9, d-pad right 15.
PAD_BUTTONS = {"A": 0, "B": 1, "Start": 9, "right": 15}


def pad_press(p, button, hold=0.2):
    p.evaluate("window.pad.buttons[%d].pressed = true;" % PAD_BUTTONS[button])
    time.sleep(hold)
    p.evaluate("window.pad.buttons[%d].pressed = false;" % PAD_BUTTONS[button])


@pytest.mark.parametrize("opened", ["desktop"], indirect=True)
def test_a_gamepad_starts_a_game_moves_the_frame_and_ends_it(page):
    p = page
    p.evaluate(GAMEPAD)
    p.wait_for_text(QUESTION, timeout=120)
    pad_press(p, "Start")
    state = p.wait_for(lambda: complete(p), timeout=60, what="a game")
    assert state.cursor == (0, 0)
    pad_press(p, "right")
    cursor_at(p, (1, 0))
    # The left stick leant down and back.
    p.evaluate("window.pad.axes[1] = 0.9;")
    p.wait_for(lambda: State(p.cells()).cursor not in (None, (1, 0)), timeout=30,
               what="the frame moved by the stick")
    p.evaluate("window.pad.axes[1] = 0;")
    assert State(p.cells()).cursor[0] == 1
    pad_press(p, "A")
    p.wait_for(lambda: State(p.cells()).selected, timeout=30, what="the stone selected")
    # B is Esc: the game ends and the introduction follows.
    pad_press(p, "B")
    p.wait_for_text(QUESTION, timeout=60)
    # The pad unplugged, as the cases after want the page.
    p.evaluate("delete navigator.getGamepads; delete window.pad;")


@pytest.mark.parametrize("opened", ["desktop"], indirect=True)
def test_a_hidden_page_stops_the_machine_and_a_shown_one_goes_on(page):
    p = page
    p.wait_for_text(QUESTION, timeout=120)
    p.send_keys("s")
    state = p.wait_for(lambda: complete(p), timeout=60, what="a game")
    clock = lambda: symbols.clock_seconds(p, KERNEL)
    # Another tab in front: the page is hidden, as behind a locked phone's screen.
    with p.hidden():
        time.sleep(0.5)
        hidden_at = clock()
        time.sleep(3)
        assert clock() == hidden_at, "the machine's clock went on while hidden"
        assert State(p.cells()).board == state.board
    p.wait_for(lambda: not p.evaluate("return document.hidden;"), timeout=30, what="shown")
    p.wait_for(lambda: clock() > hidden_at + 1, timeout=30, what="the clock going on")
    shown = State(p.cells())
    assert shown.in_game and shown.board == state.board


@pytest.mark.parametrize("opened", ["portrait", "landscape"], indirect=True)
def test_the_page_fits_a_phone_standing_and_lying(page):
    p = page
    width, height = p.viewport
    layout = p.evaluate(LAYOUT)
    scroll_width, inner_width, x, y = layout["scroll"]
    assert scroll_width <= inner_width and (x, y) == (0, 0), layout["scroll"]
    screen = layout["screen"]
    assert inside(screen, width, height), screen
    # Square dots: the picture keeps the adapter's 720 x 400.
    assert abs(screen[2] / screen[3] - 720 / 400) < 0.01, screen
    labels = {label for label, _ in layout["buttons"]}
    assert {"↑", "↓", "←", "→", "Leertaste", "S", "T", "Esc", "Ctrl+Alt+Del"} <= labels
    for label, box in layout["buttons"]:
        if label == "Touch buttons":
            continue
        assert inside(box, width, height), (label, box, "out of view")
        assert box[2] >= 44 and box[3] >= 44, (label, box, "too small for a thumb")
        assert not overlap(box, screen), (label, box, "on the screen")
        if width < height:
            assert box[1] >= screen[1] + screen[3], (label, "below the screen")
        else:
            assert box[0] + box[2] <= screen[0] or box[0] >= screen[0] + screen[2], \
                (label, "beside the screen")
    if width < height:
        assert screen[2] >= 0.9 * width, ("the width", screen)
    else:
        assert screen[3] >= 0.7 * height, ("the height", screen)
    # The keys of the demo show only there.
    assert "1" not in labels and "2" not in labels


@pytest.mark.parametrize("opened", ["portrait"], indirect=True)
def test_touch_buttons_start_a_game_move_the_frame_and_swap(page):
    p = page
    state = started(p)
    assert state.cursor == (0, 0)
    p.tap("[aria-label='→']")
    cursor_at(p, (1, 0))
    a, b = failed_swap(state.board)
    while State(p.cells()).cursor != a:
        step = player.towards(State(p.cells()).cursor, a)
        before = State(p.cells()).cursor
        p.tap("[aria-label='%s']" % ARROWS[step])
        p.wait_for(lambda: State(p.cells()).cursor not in (None, before), timeout=30,
                   what="the frame moved %s" % step)
    p.tap("[aria-label=Leertaste]")
    p.wait_for(lambda: State(p.cells()).selected, timeout=30, what="the stone selected")
    swapped = rules.swapped(state.board, a, b)
    p.tap("[aria-label='→']")
    p.wait_for(lambda: State(p.cells()).board == swapped, timeout=30,
               what="the stones swapped")
    p.wait_for(lambda: State(p.cells()).board == state.board, timeout=30,
               what="the stones back")
    # A held button repeats its key, as a held key does, and lets go with the finger.
    moves, last = 0, State(p.cells()).cursor
    left, top, width, height, _, _ = p.box("[aria-label='↓']")
    point = dict(x=left + width / 2, y=top + height / 2, id=1, radiusX=5, radiusY=5, force=1)
    p.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[point])
    deadline = time.monotonic() + 1.5
    while time.monotonic() < deadline:
        now = State(p.cells()).cursor
        if now and now != last:
            moves, last = moves + 1, now
        time.sleep(0.02)
    p.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
    assert moves >= 2, "a held ↓ moved the frame %d times" % moves
    time.sleep(0.5)
    still = State(p.cells()).cursor
    time.sleep(1)
    assert State(p.cells()).cursor == still, "the key stayed held"


@pytest.mark.parametrize("opened", ["landscape"], indirect=True)
def test_a_tap_on_a_stone_brings_the_frame_and_a_swipe_swaps(page):
    p = page
    state = started(p)
    for stone in ((5, 3), (7, 7), (0, 6)):
        p.touch([stone_point(p, stone)])
        cursor_at(p, stone)
    a, b = failed_swap(state.board)
    start = stone_point(p, a)
    end = stone_point(p, b)
    p.touch([start, ((start[0] + end[0]) / 2, start[1]), end])
    swapped = rules.swapped(state.board, a, b)
    p.wait_for(lambda: State(p.cells()).board == swapped, timeout=30,
               what="the stones swapped")
    p.wait_for(lambda: State(p.cells()).board == state.board, timeout=30,
               what="the stones back")
    assert State(p.cells()).cursor == a


def test_from_a_sub_folder_the_page_installs_and_after_one_visit_boots_offline(tmp_path):
    # Published in a sub-folder of a host.
    shutil.copytree(WEB, str(tmp_path / "games" / "rowbreaker"))
    with Page("kernel.elf", folder=str(tmp_path), path="games/rowbreaker/",
              installable=True) as p:
        p.wait_for_text(QUESTION, timeout=120)
        p.wait_for_page_text("Kept for playing offline.", timeout=120)
        # The browser offers to install it: the manifest and the worker are as it wants.
        assert p.call("Page.getAppManifest")["errors"] == []
        assert p.call("Page.getInstallabilityErrors")["installabilityErrors"] == []
        p.stop_serving()
        p.call("Network.emulateNetworkConditions", offline=True, latency=0,
               downloadThroughput=-1, uploadThroughput=-1)
        p.load()
        p.wait_for_text(QUESTION, timeout=120)
        p.send_keys("s")
        p.wait_for(lambda: complete(p), timeout=60, what="a game")
        assert not [r for r in p.requests() if r.startswith("error:")], p.requests()


def test_a_new_build_replaces_the_kept_page(tmp_path):
    folder = str(tmp_path / "web")
    shutil.copytree(WEB, folder)
    with Page("kernel.elf", folder=folder) as p:
        p.wait_for_page_text("Kept for playing offline.", timeout=120)
        # A new build of the page: a file changed, and the worker written for it as the
        # build writes it.
        index = os.path.join(folder, "index.html")
        with open(index, encoding="utf-8") as f:
            text = f.read()
        with open(index, "w", encoding="utf-8") as f:
            f.write(text.replace("<h3>Keys</h3>", "<h3>Keys of the new build</h3>"))
        with open(os.path.join(folder, "sw.js"), encoding="utf-8") as f:
            files = json.loads(re.search(r"const files = (.*);", f.read()).group(1))
        worker.write(os.path.join(os.path.dirname(worker.__file__), "sw.js"), folder,
                     [name for name in files if name != "./"])
        # The next visit finds the new build and keeps it; the one after shows it. On a
        # loaded host Chromium looks for the build only a minute after the visit while the
        # page's machine runs; with another tab in front, as a person may turn to, the
        # machine rests and the browser looks within seconds.
        p.load()
        with p.hidden():
            p.wait_for_page_text("A new build is kept", timeout=180)
        p.load()
        p.wait_for_page_text("Keys of the new build", timeout=30)
