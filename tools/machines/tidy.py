"""The ending of what the tests and tools start: processes, their process groups and
the processes that leave them, and temporary folders, even when a run is interrupted."""
import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid

from tools.machines.paths import ROOT

MARK = "STOKE_MARK"
warden = None


def keep_tidy():
    """For a test run or a tool, at its start. SIGTERM and SIGHUP raise KeyboardInterrupt
    as Ctrl+C does, so that finally blocks and context managers end what was started.
    Every process started from here on carries a mark of this process, and a warden
    (warden.py) ends those and removes the folders of make_dir once this process has
    gone, even by SIGKILL: CTest before 3.27 times a test out with SIGKILL to its
    process and every process below it, but the warden has left that tree."""
    global warden

    def interrupt(signum, frame):
        for s in (signal.SIGTERM, signal.SIGHUP):
            signal.signal(s, lambda *_: None)  # a second one must not cut the ending short
        raise KeyboardInterrupt(signal.Signals(signum).name)
    for s in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(s, interrupt)
    os.environ[MARK] = new_mark()
    unmarked = {k: v for k, v in os.environ.items() if k != MARK}
    # A session of its own, away from the terminal's Ctrl+C; its input ends with this
    # process. The process started here exits at once, leaving the warden to init.
    warden = subprocess.Popen([sys.executable, "-m", "tools.machines.warden",
                               os.environ[MARK]], stdin=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              env=unmarked, start_new_session=True, cwd=ROOT)
    warden.wait()


def tell_warden(line):
    if warden:
        try:
            os.write(warden.stdin.fileno(), (line + "\n").encode())
        except OSError:
            pass


def make_dir(prefix, parent=None):
    """A temporary folder (in parent, else the system's) that remove_dir removes, or else
    the warden; keep_dir keeps it."""
    path = tempfile.mkdtemp(prefix=prefix, dir=parent)
    tell_warden("+" + path)
    return path


def remove_dir(path):
    if path:
        shutil.rmtree(path, ignore_errors=True)
        tell_warden("-" + path)


def keep_dir(path):
    tell_warden("-" + path)


def end_process(proc, group=False):
    """Kills proc, with group the whole process group it leads, and reaps it. Only an
    unreaped proc keeps its number from being given to another process (numbers come
    round within minutes here), so the group goes while its leader is unreaped, though
    it may have exited, and a group whose leader is reaped is left alone."""
    if proc.returncode is None:
        try:
            (os.killpg if group else os.kill)(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    proc.wait()
    for f in (proc.stdin, proc.stdout, proc.stderr):
        if f:
            f.close()


def new_mark():
    """A mark for the environment of processes to start, below the mark this process
    carries, if any: marked() finds them and what they start by it, wherever they went."""
    parent = os.environ.get(MARK)
    return (parent + "/" if parent else "") + uuid.uuid4().hex


def marked_env(mark, env=None):
    return dict(os.environ if env is None else env, **{MARK: mark})


def marked(mark):
    """Pids of the processes but this one whose environment carries the mark or one below it."""
    key = ("%s=" % MARK).encode()
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as f:
                entries = f.read().split(b"\0")
        except OSError:
            continue
        values = [e[len(key):].decode(errors="replace") for e in entries if e.startswith(key)]
        if any(v == mark or v.startswith(mark + "/") for v in values):
            found.append(int(name))
    return found


def command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return ""


def end_marked(mark, grace=10):
    """Ends every process that carries the mark: SIGTERM first, which lets them remove
    what they made, SIGKILL for those still there after `grace` seconds. Returns the
    command lines of the processes it found."""
    found = {}
    for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 10)):
        pids = marked(mark)
        found.update((pid, command_line(pid)) for pid in pids if pid not in found)
        for pid in pids:
            try:
                os.kill(pid, sig)
                os.kill(pid, signal.SIGCONT)  # a stopped process takes SIGTERM only then
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + wait
        while pids and time.monotonic() < deadline:
            time.sleep(0.05)
            pids = marked(mark)
        if not pids:
            break
    return list(found.values())


@contextlib.contextmanager
def process_tree(cmd, env=None, **popen_args):
    """Runs cmd in a session of its own, with a mark (proc.mark) in its environment. On
    leaving, every process that carries the mark ends, those that left the session too
    (gdb gives the QEMU it starts through a pipe a session of its own), then cmd and,
    while cmd is unreaped, what is left in its process group."""
    mark = new_mark()
    proc = subprocess.Popen(cmd, env=marked_env(mark, env), start_new_session=True,
                            **popen_args)
    proc.mark = mark
    try:
        yield proc
    finally:
        end_marked(mark)
        end_process(proc, group=True)
