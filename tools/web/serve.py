#!/usr/bin/env python3
"""Serves the page in build/web on this machine only (127.0.0.1) for a quick look.

Usage: tools/web/serve.py [folder] [port]
A port that is taken ends it with one line that says so. The browser test starts the same
server on a free port through start()."""
import errno
import functools
import http.server
import os
import socket
import sys
import threading

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class Handler(http.server.SimpleHTTPRequestHandler):
    # Browsers compile WebAssembly while it streams in only when it comes as such.
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".mjs": "text/javascript",
                      ".js": "text/javascript", ".elf": "application/octet-stream",
                      ".bin": "application/octet-stream"}

    def setup(self):
        super().setup()
        self.wfile = Counted(self.wfile, self.server)

    def log_message(self, *args):
        pass


class Counted:
    """A server's output stream that adds what it writes to the server's `sent`, the bytes
    that went over the network."""

    def __init__(self, stream, server):
        self.stream, self.server = stream, server

    def write(self, data):
        with self.server.lock:
            self.server.sent += len(data)
        return self.stream.write(data)

    def __getattr__(self, name):
        return getattr(self.stream, name)


def server(folder, port=0):
    handler = functools.partial(Handler, directory=folder)
    s = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    s.sent, s.lock = 0, threading.Lock()
    return s


def start(folder):
    """A server on a free port, running in a thread; returns it (server_address, shutdown)."""
    s = server(folder)
    threading.Thread(target=s.serve_forever, daemon=True).start()
    return s


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "web")
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8086
    if not os.path.isfile(os.path.join(folder, "index.html")):
        sys.exit("no page in %s: run make web first" % folder)
    try:
        s = server(folder, port)
    except OSError as e:
        if e.errno != errno.EADDRINUSE:
            raise
        sys.exit("port %d is taken (another server?): make serve PORT=n serves on port n"
                 % port)
    port = s.server_address[1]
    print("serving %s at http://127.0.0.1:%d/ (Ctrl+C ends)" % (folder, port))
    # The server listens on this machine only; a tunnel brings it to another.
    print("from another machine: ssh -L %d:127.0.0.1:%d %s, then open "
          "http://127.0.0.1:%d/ there" % (port, port, socket.gethostname(), port), flush=True)
    try:
        s.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
