"""One QEMU process replaying a record, halted at its start: its own folder with QMP's
socket, a gdb stub on a socket, and its own copy of the snapshot image (QEMU locks an image
it has open, and each replay loads the start snapshot from it). QMP's replay-break stops it
at an exact instruction count; query-replay reads the count.

A replay ends each halt of the recorded machine only when QEMU's main loop wakes, which an
in-band QMP command does (bytes on the socket alone do not: the monitor reads them in a
thread of its own). Measured on QEMU 7.2, a replay left alone took eleven times the
record's time, woken every 100 ms twice, and every 10 ms the record's time: so whatever
waits on a running replay wakes it every WAKE seconds."""
import os
import shutil
import socket
import subprocess
import threading
import time

from tools.machines.machine import RECORD_DRIVE
from tools.machines.qmp import Qmp
from tools.machines.tidy import end_process, make_dir, remove_dir
from tools.run.remote_packets import Link

WAKE = 0.01


def replay_argv(folder, record, machine_dir):
    """The recorded command line, replaying, halted at the start; machine_dir holds QMP's
    socket and the debug output."""
    argv = [a.replace("{dir}", machine_dir).replace("{record}", folder) for a in record["argv"]]
    return [a.replace("rr=record", "rr=replay") for a in argv] + ["-S"]


class Replay_Process:
    def __init__(self, folder, record):
        self.dir = make_dir("replay-")
        self.proc = self.link = self.qmp = self.sock = None
        self.running = False
        self.lock = threading.Lock()  # QMP's one connection, for the proxy and the ladder
        try:
            drive = os.path.join(self.dir, RECORD_DRIVE)
            shutil.copyfile(os.path.join(folder, RECORD_DRIVE), drive)
            argv = [a.replace(os.path.join(folder, RECORD_DRIVE), drive)
                    for a in replay_argv(folder, record, self.dir)]
            stub = os.path.join(self.dir, "gdb")
            with open(os.path.join(self.dir, "qemu.log"), "wb") as log:
                self.proc = subprocess.Popen(
                    argv + ["-gdb", "unix:%s,server=on,wait=off" % stub],
                    stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
            self.qmp = Qmp(os.path.join(self.dir, "qmp"), alive=self.alive)
            self.sock = socket.socket(socket.AF_UNIX)
            self.sock.connect(stub)
            # QEMU 7.2's stub has no QStartNoAckMode: the link acknowledges what comes.
            self.link = Link(self.sock.fileno(), self.sock.fileno())
        except BaseException:
            self.close()
            raise

    def alive(self):
        return self.proc.poll() is None

    def said(self):
        """What QEMU printed, and how it ended if it did."""
        with open(os.path.join(self.dir, "qemu.log"), errors="replace") as log:
            said = [log.read().strip()]
        ended = self.proc.poll()
        if ended is not None:
            said.append("QEMU exited with status %d" % ended)
        return "; ".join(s for s in said if s) or "QEMU closed its gdb stub"

    def command(self, name, **args):
        with self.lock:
            return self.qmp.command(name, **args)

    def icount(self):
        return self.command("query-replay")["icount"]

    def stopped(self):
        """Whether the machine stands; it has once it stood here."""
        if self.running and self.command("query-status")["status"] != "running":
            self.running = False
        return not self.running

    def stop(self):
        self.command("stop")
        self.running = False

    def break_at(self, icount):
        self.command("replay-break", icount=icount)

    def run_to(self, icount):
        """Lets a stopped machine run until its count reaches icount, without waiting."""
        if self.icount() < icount:
            self.break_at(icount)
            self.command("cont")
            self.running = True

    def wait(self, timeout=3600):
        """Waits until the machine has stopped; its count then."""
        deadline = time.monotonic() + timeout
        while not self.stopped():
            if not self.alive() or time.monotonic() > deadline:
                raise RuntimeError("the replay did not stop")
            time.sleep(WAKE)
        return self.icount()

    def wake(self):
        self.command("query-status")

    def resume(self, packet, beside=None):
        """Sends gdb's packet that lets the machine run, and waits for its stop reply; the
        replay beside, if any, runs too and is woken as well."""
        self.link.drain()
        self.link.send(packet)
        while (reply := self.link.receive(WAKE)) is None:
            if self.link.closed or not self.alive():
                raise RuntimeError("the replay ended: " + self.said())
            self.wake()
            if beside:
                beside.stopped()
        return reply

    def go_to(self, icount):
        """Brings a stopped machine to exactly icount (at or after its own count)."""
        self.run_to(icount)
        return self.wait()

    def close(self):
        for part in (self.qmp, self.sock):
            if part:
                part.close()
        if self.proc:
            end_process(self.proc)
        remove_dir(self.dir)
