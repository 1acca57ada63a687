"""Headless Chromium driven through its DevTools protocol over a pipe
(--remote-debugging-pipe): the browser reads commands from its fd 3 and writes answers and
events to its fd 4, each a JSON text ended by a NUL byte. The browser is the system's, the
first `chromium` on PATH or $CHROMIUM; it is never fetched."""
import fcntl
import json
import os
import shutil
import subprocess
import threading
import time

from tools.machines.tidy import end_process

# A loaded host can take far longer than an idle one to load a page or to answer.
TIMEOUT = 120

FLAGS = ["--headless", "--remote-debugging-pipe", "--no-startup-window", "--disable-gpu",
         "--no-first-run", "--disable-background-networking", "--disable-component-update",
         "--disable-sync", "--disable-quic",
         # The emulator in the page runs on timers and animation frames, which a browser
         # slows down in pages it takes for hidden.
         "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
         "--disable-backgrounding-occluded-windows",
         # v86 compiles the guest's code into WebAssembly modules as it runs: V8's baseline
         # code runs them fast enough for a test, and optimising each one as well took a
         # fifth of a page's CPU.
         "--js-flags=--liftoff-only"]


class Browser:
    """Chromium with a fresh profile and temporary folder in `folder`, in a process group
    of its own, so that close() ends every process it started. Fails when the browser
    cannot start."""

    def __init__(self, folder):
        program = os.environ.get("CHROMIUM") or shutil.which("chromium")
        if not program:
            raise AssertionError("no browser: neither $CHROMIUM nor chromium on PATH")
        flags = FLAGS + ["--user-data-dir=" + os.path.join(folder, "profile")]
        if os.geteuid() == 0:
            # The sandbox needs user namespaces, which root in a container does not get.
            flags.append("--no-sandbox")
        self.log_path = os.path.join(folder, "chromium.log")
        self.lock = threading.Condition()
        self.answers = {}
        self.handlers = {}
        self.last_id = 0
        self.ended = False
        self.closing = self.closed = False
        commands, self.commands = os.pipe()
        self.events, events = os.pipe()
        # The browser takes the pipe on its fds 3 and 4, where bash moves it (dash takes no
        # fd above 9); from above 4, so that the two moves cannot overwrite one another.
        theirs = [fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 5) for fd in (commands, events)]
        os.close(commands)
        os.close(events)
        shell = 'exec "$@" 3<&%d 4>&%d %d<&- %d>&-' % tuple(theirs * 2)
        try:
            with open(self.log_path, "wb") as log:
                # Chromium's own temporary files go to the folder too.
                self.proc = subprocess.Popen(["bash", "-c", shell, "bash", program] + flags,
                                             stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                             pass_fds=theirs, start_new_session=True,
                                             env=dict(os.environ, TMPDIR=folder))
        except BaseException:
            os.close(self.commands)
            os.close(self.events)
            raise
        finally:
            for fd in theirs:
                os.close(fd)
        self.reader = threading.Thread(target=self.read, daemon=True)
        try:
            self.reader.start()
            try:
                self.version = self.call("Browser.getVersion")["product"]
            except AssertionError as error:
                raise AssertionError("the browser %s did not start: %s"
                                     % (program, error)) from None
        except BaseException:
            self.close()
            raise

    def read(self):
        parts = []
        try:
            while chunk := os.read(self.events, 1 << 16):
                *messages, rest = chunk.split(b"\0")
                for piece in messages:
                    parts.append(piece)
                    self.dispatch(json.loads(b"".join(parts)))
                    parts = []
                parts.append(rest)
        finally:
            os.close(self.events)
            with self.lock:
                self.ended = True
                self.lock.notify_all()

    def dispatch(self, message):
        if "id" in message:
            with self.lock:
                self.answers[message["id"]] = message
                self.lock.notify_all()
        else:
            key = (message.get("sessionId"), message["method"])
            for handler in tuple(self.handlers.get(key, ())):
                handler(message.get("params", {}))

    def on(self, event, handler, session=None):
        """Calls handler(params) for each event of that name, from the browser or from the
        session of one of its targets, on the reading thread."""
        with self.lock:
            self.handlers.setdefault((session, event), []).append(handler)

    def off(self, session):
        """No more events of a session to its handlers."""
        with self.lock:
            for key in [k for k in self.handlers if k[0] == session]:
                del self.handlers[key]

    def call(self, method, session=None, timeout=TIMEOUT, **params):
        """Sends one command, to the browser or to a session of one of its targets, and
        returns its result."""
        if self.closed:
            # Its pipe is closed, and the numbers of its ends may be another file's by now.
            raise AssertionError("%s: the browser is closed" % method)
        with self.lock:
            self.last_id += 1
            number = self.last_id
        message = {"id": number, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        data = json.dumps(message).encode() + b"\0"
        try:
            while data:
                data = data[os.write(self.commands, data):]
        except OSError:
            raise AssertionError("%s: the browser ended%s" % (method, self.last_words()))
        deadline = time.monotonic() + timeout
        with self.lock:
            while number not in self.answers:
                left = deadline - time.monotonic()
                if self.ended:
                    raise AssertionError("%s: the browser ended%s" % (method, self.last_words()))
                if left <= 0:
                    raise AssertionError("%s: no answer from the browser within %s s"
                                         % (method, timeout))
                self.lock.wait(left)
            answer = self.answers.pop(number)
        if "error" in answer:
            raise AssertionError("%s: %s" % (method, answer["error"].get("message")))
        return answer.get("result", {})

    def last_words(self):
        status = self.proc.poll()
        with open(self.log_path, errors="replace") as log:
            tail = "".join(log.readlines()[-20:])
        return "%s; %s" % ("" if status is None else " with status %d" % status,
                           "its output ends:\n" + tail if tail else "it wrote nothing")

    def exited(self):
        """Whether the browser has ended. It is left unreaped, so that its process group id
        stays its own until the group is ended."""
        if self.proc.returncode is not None:
            return True
        return os.waitid(os.P_PID, self.proc.pid,
                         os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None

    def close(self):
        if self.closing:
            return
        self.closing = True
        try:
            if not self.exited():
                self.call("Browser.close", timeout=10)
                deadline = time.monotonic() + 10
                while not self.exited() and time.monotonic() < deadline:
                    time.sleep(0.05)
        except AssertionError:
            pass
        finally:
            # Whatever of the browser's processes is left goes with its group.
            end_process(self.proc, group=True)
            self.closed = True
            os.close(self.commands)
            if self.reader.ident is None:
                os.close(self.events)
            else:
                self.reader.join(10)
