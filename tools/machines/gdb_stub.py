"""A client of QEMU's gdb stub, enough to hold the machine at one address: a breakpoint,
continue, the stop, and the instruction pointer there. Packets are $data#checksum, each
acknowledged with a +."""
import socket


class Gdb_Stub:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX)
        self.sock.connect(path)

    def send(self, data):
        packet = "$%s#%02x" % (data, sum(data.encode()) % 256)
        self.sock.sendall(packet.encode())

    def reply(self, timeout):
        self.sock.settimeout(timeout)
        buf = b""
        while True:
            buf += self.sock.recv(4096)
            start = buf.find(b"$")
            end = buf.find(b"#", start)
            if start >= 0 and end >= 0 and len(buf) >= end + 3:
                self.sock.sendall(b"+")
                return buf[start + 1:end].decode()

    def break_at(self, address):
        self.send("Z0,%x,1" % address)
        assert self.reply(30) == "OK", "breakpoint not accepted"

    def cont(self):
        self.send("c")

    def wait_stopped(self, timeout):
        reply = self.reply(timeout)
        assert reply.startswith(("S05", "T05")), "stopped by the breakpoint: %s" % reply

    def eip(self):
        """The stopped processor's instruction pointer (the ninth register of gdb's g)."""
        self.send("g")
        return int.from_bytes(bytes.fromhex(self.reply(30)[64:72]), "little")

    def close(self):
        self.sock.close()
