"""gdb's remote protocol framing on a byte stream: packets are $payload#checksum (the sum
of the payload's bytes modulo 256, two hex digits); a + or - acknowledges each packet until
both ends agree on QStartNoAckMode; a lone 0x03 byte is an interrupt. Payloads are carried
as bytes, as they stand: escapes and run-length encoding need no decoding to pass them on."""
import os
import select
import time

INTERRUPT = b"\x03"


def frame(payload):
    return b"$%s#%02x" % (payload, sum(payload) % 256)


class Link:
    """One end of a connection: read_fd and write_fd (a socket's both), acks while ack."""

    def __init__(self, read_fd, write_fd, ack=True):
        self.read_fd, self.write_fd, self.ack = read_fd, write_fd, ack
        self.buf = b""
        self.closed = False

    def fileno(self):
        return self.read_fd

    def send(self, payload):
        self.send_raw(frame(payload))

    def send_raw(self, data):
        while data:
            data = data[os.write(self.write_fd, data):]

    def fill(self, timeout):
        """Reads what has come, waiting up to timeout (None: for ever); False at the end."""
        if not select.select([self.read_fd], [], [], timeout)[0]:
            return True
        data = os.read(self.read_fd, 65536)
        if not data:
            self.closed = True
            return False
        self.buf += data
        return True

    def take(self):
        """The next packet's payload, or INTERRUPT, from what has come; None if none is whole.
        Acknowledgements are dropped: the pipes and sockets here do not lose bytes."""
        while self.buf:
            if self.buf[:1] in (b"+", b"-"):
                self.buf = self.buf[1:]
            elif self.buf[:1] == INTERRUPT:
                self.buf = self.buf[1:]
                return INTERRUPT
            elif self.buf[:1] == b"$":
                end = self.buf.find(b"#")
                if end < 0 or len(self.buf) < end + 3:
                    return None
                payload, self.buf = self.buf[1:end], self.buf[end + 3:]
                if self.ack:
                    try:
                        self.send_raw(b"+")
                    except OSError:  # a last packet, as the other end leaves
                        self.closed = True
                return payload
            else:
                self.buf = self.buf[1:]  # noise between packets
        return None

    def receive(self, timeout=None):
        """The next packet (or INTERRUPT) within timeout seconds; None if none came or the
        other end closed."""
        deadline = None if timeout is None else time.monotonic() + timeout
        while True:
            packet = self.take()
            if packet is not None:
                return packet
            left = None if deadline is None else deadline - time.monotonic()
            if (left is not None and left <= 0) or not self.fill(left):
                return None

    def drain(self):
        """Drops every packet that has come, such as the stop replies that a stop through
        QMP sends to a connected gdb."""
        while self.fill(0) and select.select([self.read_fd], [], [], 0)[0]:
            pass
        while self.take() is not None:
            pass

    def request(self, payload, timeout=30):
        """Sends a packet and returns the reply, after dropping what came before it."""
        self.drain()
        self.send(payload)
        reply = self.receive(timeout)
        if reply is None:
            raise RuntimeError("no reply to %r" % payload)
        return reply
