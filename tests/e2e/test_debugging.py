"""gdb on the images built for it, as a user meets it: in a make debug just started, a
game function broken on by name stops in its own file with its `this`; a backtrace from
an epilogue runs through the interrupt into the interrupted thread and ends at its start;
kthreads, kbt, kguard and kbells read a game in progress; and in make replay-gdb on a
record, reverse-continue and reverse-stepi go back. The walkthrough of docs/debugging.md
is run command by command on a record of its own."""
import os
import re
import shutil
import subprocess
import tempfile

from test_terminal import Pane

from tools.machines.machine import Machine
from tools.machines.paths import BUILD, ROOT
from tools.machines.product import QUESTION
from tools.figures import reverse_bench
from tools.machines.tidy import make_dir, process_tree, remove_dir
from tools.player import rules
from tools.player.player import Player
from tools.run.replay_proxy import OWN_WAY

DEBUG_ELF = os.path.join(BUILD, "debug", "kernel.elf")
GDB = ["gdb", "-q", "-batch", "-nx", "-x", "tools/run/gdb_screen.py",
       "-x", "tools/run/gdb_kernel.py"]


def source_line(path, pattern):
    """The number of the first line of a source that matches a pattern."""
    with open(os.path.join(ROOT, path)) as source:
        for number, line in enumerate(source, 1):
            if re.search(pattern, line):
                return number
    raise AssertionError("%s has no line %r" % (path, pattern))


def body_line(path, name):
    """The line of a function's first statement, where gdb puts a breakpoint on its name."""
    return source_line(path, r"^\w[\w ]*[ *&]%s\(" % re.escape(name)) + 1


# Functions of the game and the kernel, each with its file and the line gdb stops at.
FUNCTIONS = [(name, path, body_line(path, name)) for name, path in (
    ("Rowbreaker::introduction", "game/rowbreaker.cc"),
    ("Rowbreaker::play", "game/rowbreaker.cc"),
    ("Rowbreaker::swap_with", "game/rowbreaker.cc"),
    ("Screenupdater::period", "game/screenupdater.cc"),
    ("Guard::leave", "interrupts/guard.cc"),
    ("Watch::epilogue", "devices/watch.cc"),
)]
# The failed swap's write of the score, which the walkthrough walks back to.
PENALTY_LINE = source_line("game/rowbreaker.cc", r"updater\.score -= failed_swap_penalty;")


def make_debug(commands):
    """What make debug prints for the commands typed into it, then quit."""
    with tempfile.TemporaryFile() as log, process_tree(
            ["make", "-s", "-o", "debug-images", "BUILD=" + BUILD, "debug"], cwd=ROOT,
            stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT,
            env=dict(os.environ, DISPLAY="")) as make:
        make.communicate(("\n".join(["set width 0"] + commands) + "\n").encode(), timeout=240)
        log.seek(0)
        return log.read().decode(errors="replace")


def backtrace(out, start):
    """The frames of the backtrace printed after the text start."""
    frames = []
    for line in out[out.rindex(start):].splitlines()[1:]:
        line = re.sub(r"^(\(gdb\) )+", "", line)
        if line.startswith("#%d " % len(frames)):
            frames.append(line)
        elif frames:
            break
    return frames


def assert_clean_end(frames, out):
    assert frames[-1].split(" in ")[-1].startswith("context_entry ()"), out
    assert not any("??" in f for f in frames), out
    for said in ("Backtrace stopped", "corrupt stack"):
        assert said not in out, out


def test_a_function_broken_on_by_name_stops_in_its_own_file_with_this():
    # Breakpoint 1 is make debug's, at kernel_main; the introduction's is 2.
    out = make_debug(["break " + name for name, _, _ in FUNCTIONS]
                     + ["disable", "enable 2", "continue", "print this", "info locals",
                        "break Gate_Table::lookup", "continue", "finish", "quit"])
    addresses = []
    for i, (name, path, line) in enumerate(FUNCTIONS):
        said = re.search(r"Breakpoint %d at (0x[0-9a-f]+): file (\S+), line (\d+)\." % (i + 2),
                         out)
        assert said, out
        assert said.group(2).endswith("/" + path) and int(said.group(3)) == line, said.group(0)
        addresses.append(said.group(1))
    assert len(set(addresses)) == len(addresses), "two functions share an address: " + out
    # The first of them to run is the introduction, on the game thread's first switch.
    assert re.search(r"Breakpoint \d+, Rowbreaker::introduction \(this=0x[0-9a-f]+ <game>\)"
                     r"\s*at \S+/game/rowbreaker\.cc:%d" % FUNCTIONS[0][2], out), out
    assert re.search(r"\$1 = \(Rowbreaker \* const\) 0x[0-9a-f]+ <game>", out), out
    assert "answer = " in out and "optimized out" not in out, out
    # The next interrupt's gate, as finish gives it back.
    assert re.search(r"Value returned is \$2 = \(Gate \*\) 0x[0-9a-f]+ <(rtc|watch)>", out), out


def test_bt_from_an_epilogue_reaches_the_interrupted_thread():
    out = make_debug(["break Rowbreaker::introduction", "continue", "delete",
                      "break RTC::epilogue", "continue", "bt", "frame function launch",
                      "info args", "quit"])
    frames = backtrace(out, "Breakpoint 3, RTC::epilogue")
    assert frames[0].startswith("#0  RTC::epilogue (this="), out
    entry = [i for i, f in enumerate(frames) if "common_entry (vector=40)" in f]
    assert entry, out
    # Below the interrupt: the game thread, interrupted in its introduction.
    interrupted = frames[entry[0] + 1:]
    assert any("Rowbreaker::introduction (this=" in f for f in interrupted), out
    assert any("launch (object=" in f for f in interrupted), out
    assert_clean_end(frames, out)
    assert re.search(r"object = 0x[0-9a-f]+ <game>", out), out


def attached(machine_socket, commands):
    """gdb attached to a running machine's stub for the commands; it detaches at the end."""
    done = subprocess.run(GDB + [DEBUG_ELF, "-ex", "target remote " + machine_socket]
                          + [a for c in commands for a in ("-ex", c)], cwd=ROOT,
                          capture_output=True, text=True, timeout=120)
    return done.stdout + done.stderr


def test_kthreads_lists_the_game_thread_and_the_updater_during_a_game():
    folder = make_dir("gdb-")
    socket = os.path.join(folder, "gdb")
    try:
        with Machine(kernel=DEBUG_ELF,
                     extra=["-gdb", "unix:%s,server=on,wait=off" % socket]) as m:
            p = Player(m)
            m.wait_for_text(QUESTION, timeout=60)
            m.send_keys("s")
            p.settled(timeout=60)
            # Between two keys and two periods, which is nearly always: a look that found
            # one of the threads at work looks again.
            for _ in range(10):
                out = attached(socket, ["kthreads", "kguard", "kbells", "kbt 0", "kbt 1"])
                if re.search(r"^0  game .*keyboard\.available.*\n.*\n1  game\.updater .*"
                             r"sleeping in the buzzer", out, re.M):
                    break
                m.let_run(0.1)
    finally:
        remove_dir(folder)
    rows = re.findall(r"^(\d)  (\S+) \((\w+)\) at 0x[0-9a-f]+: (.*)\n   stack (\S+), (\d+) of "
                      r"16384 bytes used", out, re.M)
    threads = {name: (kind, state, stack, int(used)) for _, name, kind, state, stack, used in rows}
    assert set(threads) == {"game", "game.updater"}, out
    assert threads["game"][0] == "Rowbreaker" and threads["game"][2] == "game_stack", out
    assert threads["game.updater"][:1] == ("Screenupdater",), out
    assert threads["game.updater"][2] == "game.updater_stack", out
    # The game thread waits for a key, the updater sleeps in its own buzzer; whichever of
    # them ran last idles in exit.
    assert "waiting on keyboard.available (Semaphore" in threads["game"][1], out
    assert re.search(r"sleeping in the buzzer of game\.updater until tick \d+",
                     threads["game.updater"][1]), out
    assert all(0 < t[3] < 16384 for t in threads.values()), out
    assert re.search(r"^guard: (free|held); interrupts (enabled|disabled)$", out, re.M), out
    assert re.search(r"^1\. game\.updater \(Screenupdater\): wait_ticks \d+, rings in \d+ ticks",
                     out, re.M), out
    # Each thread's backtrace, the one that is not running from its saved registers.
    for name, body in (("game", "Rowbreaker::action"),
                       ("game.updater", "Screenupdater::action")):
        frames = backtrace(out, "%s (%s): " % (name, threads[name][0]))
        assert any(body + " (this=" in f for f in frames), out
        assert_clean_end(frames, out)


def record_failed_swap(folder):
    """A record in the folder of a game in which the player's first swap makes no line
    and costs points."""
    kernel = os.path.join(folder, "kernel.elf")
    with open(DEBUG_ELF, "rb") as f, open(kernel, "wb") as copy:
        copy.write(f.read())
    with Machine(kernel=kernel, record=folder) as m:
        p = Player(m)
        m.wait_for_text(QUESTION, timeout=60)
        m.send_keys("s")
        state = p.settled(timeout=60)
        board = state.board
        a, b = next(((c, r), (c + 1, r)) for c in range(7) for r in range(8)
                    if not rules.has_line(rules.swapped(board, (c, r), (c + 1, r))))
        p.swap(a, b)


def replay_gdb(folder, commands, seconds):
    """What make replay-gdb prints for the commands typed into it, within its time, where
    every reverse step ran on the proxy's spares."""
    typed = ("\n".join(["set width 0"] + commands) + "\nquit\n").encode()
    with tempfile.TemporaryFile() as log, process_tree(
            ["make", "-s", "REPLAY=" + folder, "replay-gdb"], cwd=ROOT,
            stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT) as make:
        try:
            make.communicate(typed, timeout=seconds)
        except subprocess.TimeoutExpired:
            log.seek(0)
            raise AssertionError("the replay did not end in %d s; it had printed:\n%s" % (
                seconds, log.read().decode(errors="replace")))
        log.seek(0)
        out = log.read().decode(errors="replace")
    assert OWN_WAY not in out, out
    return out


def replay_a_record(record, commands, seconds=180):
    """What make replay-gdb prints for the commands on a record that record(folder) makes
    in a new folder, or elsewhere, returning where."""
    made = make_dir("record-")
    folder = made
    try:
        folder = record(made) or made
        return replay_gdb(folder, commands, seconds)
    finally:
        remove_dir(made)
        if folder != made:
            shutil.rmtree(folder, ignore_errors=True)


def registers(out, after, names=("eip", "esp", "ebp")):
    """The registers as info registers printed them after the text after."""
    text = out[out.rindex(after):]
    return [re.search(r"^(?:\(gdb\) )*%s\s+(0x[0-9a-f]+)" % r, text, re.M).group(1)
            for r in names]


def icounts(out):
    return [int(n) for n in re.findall(r"instruction count = (\d+)", out)]


def test_reverse_continue_and_reverse_stepi_in_a_replay():
    out = replay_a_record(record_failed_swap, [
            "break Screenupdater::period", "continue", "continue", "continue",
            "echo third stop\\n", "info registers eip esp ebp", "monitor info replay",
            "continue", "echo fourth stop\\n", "info registers eip", "stepi",
            "echo stepped\\n", "info registers eip", "monitor info replay",
            "reverse-stepi", "echo stepped back\\n", "info registers eip",
            "monitor info replay", "reverse-continue", "echo back at the third\\n",
            "info registers eip esp ebp", "monitor info replay"])
    assert "E14" not in out, out
    counts = icounts(out)
    assert len(counts) == 4, out
    third, stepped, back, again = counts
    assert registers(out, "back at the third") == registers(out, "third stop"), out
    assert again == third, out
    assert back == stepped - 1, out
    eip = ("eip",)
    assert registers(out, "stepped\n", eip) != registers(out, "fourth stop", eip), out
    assert registers(out, "stepped back", eip) == registers(out, "fourth stop", eip), out


def test_reverse_continue_to_a_stop_behind_the_nearest_spare_replays():
    # Reverse steps start from spare replays parked from a fifth of a second to seconds
    # behind: the introduction's stop lies two seconds back (the timer's epilogue runs ten
    # times a second), where the nearest spares find none; before it there is none at all,
    # and reverse-continue goes back to the record's start.
    out = replay_a_record(lambda folder: reverse_bench.record(folder, DEBUG_ELF, 5), [
        "break Rowbreaker::introduction", "continue", "echo at the introduction\\n",
        "info registers eip esp ebp", "monitor info replay", "delete",
        "break Watch::epilogue", "ignore 2 20", "continue", "monitor info replay", "delete",
        "break Rowbreaker::introduction", "reverse-continue", "echo back at it\\n",
        "info registers eip esp ebp", "monitor info replay", "reverse-continue",
        "monitor info replay"])
    introduction, later, back, start = icounts(out)
    assert later > introduction, out
    assert back == introduction, out
    assert registers(out, "back at it") == registers(out, "at the introduction"), out
    assert start == 0, out


WALKTHROUGH = os.path.join(ROOT, "docs", "debugging.md")


def walkthrough_commands():
    """The shell commands ($) and gdb commands ((gdb)) of the walkthrough, in order."""
    with open(WALKTHROUGH) as f:
        text = f.read()
    blocks = re.findall(r"^```\n(.*?)^```", text[text.index("## Walkthrough"):], re.M | re.S)
    lines = [line for block in blocks for line in block.splitlines()]
    return ([line[2:] for line in lines if line.startswith("$ ")],
            [line[6:] for line in lines if line.startswith("(gdb) ")])


def pane_score(pane):
    """The number under Score: in the game's panel, or None."""
    lines = pane.lines()
    at = [i for i, line in enumerate(lines) if "Score:" in line]
    if not at or at[0] + 1 >= len(lines):
        return None
    # The sign stands at the left of the field, the digits at its right.
    number = lines[at[0] + 1][64:80].replace(" ", "")
    return int(number) if re.fullmatch(r"-?\d+", number) else None


# The score of a game's first 25 s without a move: each period adds one. The first swap
# takes 100 points, or brings a line's, 60 at least at the first level.
PERIODS_ALONE = range(50)


def swap_points(pane):
    """The score once the next period shows the first swap's points; None before."""
    score = pane_score(pane)
    return None if score is None or score in PERIODS_ALONE else score


def record_as_written():
    """make record in a terminal, played as the walkthrough says; the record's folder."""
    pane = Pane("cd %s && make -s -o debug-images BUILD=%s record; echo make status $?"
                % (ROOT, BUILD))
    try:
        # The first swap of a game, the top left stone with its right neighbour, until one
        # makes no line and costs its points below zero; after one that made a line, Escape
        # ends the game, and the next has a new board.
        for _ in range(8):
            pane.wait_for(lambda: any(QUESTION in line for line in pane.lines()),
                          "the introduction", timeout=120)
            pane.type("s")
            pane.wait_for(lambda: pane_score(pane) is not None, "a game", timeout=60)
            pane.type("Space", "Right")
            score = pane.wait_for(lambda: swap_points(pane), "the swap's points", timeout=30)
            if score < 0:
                break
            pane.type("Escape")
        else:
            raise AssertionError("every swap made a line:\n" + "\n".join(pane.lines()))
        pane.type("C-a", "x")
        pane.wait_for(lambda: "make status" in "\n".join(pane.lines()), "make record to end",
                      timeout=120)
        said = re.search(r"make replay-gdb REPLAY=(\S+)", "\n".join(pane.lines()))
        assert said, "\n".join(pane.lines())
        return os.path.join(ROOT, said.group(1))
    finally:
        pane.close()


def test_the_walkthrough_runs_as_written():
    shell, gdb = walkthrough_commands()
    assert shell[0] == "make record" and shell[1].startswith("make replay-gdb REPLAY="), shell
    out = replay_a_record(lambda _: record_as_written(), gdb)
    assert "Breakpoint 1, Screenupdater::period" in out, out
    assert re.search(r"^(?:\(gdb\) )*\$1 = -\d+$", out, re.M), "no negative score: " + out
    # Going backwards, the watchpoint stops at the write, before it, where the condition
    # changes: gdb passes over a period's score++ that left it as it was.
    assert re.search(r"Old value = true\r?\nNew value = false\r?\n0x[0-9a-f]+ in "
                     r"Rowbreaker::swap_with \(this=.*\) at \S+/game/rowbreaker\.cc:%d\r?\n"
                     % PENALTY_LINE, out), out
    assert re.search(r"\t%d\t\s+updater\.score -= failed_swap_penalty;" % PENALTY_LINE,
                     out), out
    assert "length = 0" in out, out
    assert re.search(r"^(?:\(gdb\) )*0  game \(Rowbreaker\) at 0x[0-9a-f]+: running$",
                     out, re.M), out
    assert "instruction count = " in out, out
