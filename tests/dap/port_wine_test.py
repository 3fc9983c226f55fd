#!/usr/bin/env python3
"""The Windows build of `morvid dap --port 0` under wine64, spoken to over
TCP from the Linux side: it announces the port it listens on, refuses a
second server on that port, serves one client (initialize, disconnect) and
takes no further connection once its client is in.

Usage: port_wine_test.py WINE_RUN MORVID_EXE
"""
import json
import re
import socket
import subprocess
import sys
import threading
import time

WAIT = 60  # seconds: the first wine start-up of a run is slow


def fail(what, detail=""):
    print(what)
    if detail:
        print("--- detail ---")
        print(detail)
    sys.exit(1)


class Server:
    """A morvid dap process whose standard error is collected in the background."""

    def __init__(self, wine_run, morvid, port):
        self.process = subprocess.Popen([wine_run, morvid, "dap", "--port", str(port)], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.text = ""
        self.closed = False  # standard error ended: the process has gone
        self.changed = threading.Condition()
        threading.Thread(target=self._collect, daemon=True).start()

    def _collect(self):
        for raw in iter(self.process.stderr.readline, b""):
            with self.changed:
                self.text += raw.decode("utf-8", "replace").replace("\r", "")
                self.changed.notify_all()
        with self.changed:
            self.closed = True
            self.changed.notify_all()

    def wait_for(self, pattern):
        deadline = time.monotonic() + WAIT
        with self.changed:
            while True:
                match = re.search(pattern, self.text)
                if match:
                    return match
                left = deadline - time.monotonic()
                if left <= 0 or self.closed:
                    fail(f"no line matching {pattern!r} on standard error", self.text)
                self.changed.wait(left)

    def status(self):
        try:
            return self.process.wait(WAIT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            fail("morvid dap did not end", self.text)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class Client:
    """Content-Length framed messages over one TCP connection."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT)
        self.pending = b""
        self.seq = 0

    def send(self, command, arguments, split=False):
        self.seq += 1
        body = json.dumps({"seq": self.seq, "type": "request", "command": command,
                           "arguments": arguments}).encode()
        header = b"Content-Length: %d\r\n\r\n" % len(body)
        if split:
            # The adapter must put a message together from several reads.
            self.sock.sendall(header + body[:5])
            time.sleep(0.3)
            self.sock.sendall(body[5:])
        else:
            self.sock.sendall(header + body)
        return self.seq

    def _fill(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            fail("the connection ended in the middle of a message", self.pending.decode("utf-8", "replace"))
        self.pending += chunk

    def message(self):
        while b"\r\n\r\n" not in self.pending:
            self._fill()
        header, self.pending = self.pending.split(b"\r\n\r\n", 1)
        length = re.search(rb"Content-Length: (\d+)", header)
        if not length:
            fail("a message without Content-Length", header.decode("utf-8", "replace"))
        size = int(length.group(1))
        while len(self.pending) < size:
            self._fill()
        body, self.pending = self.pending[:size], self.pending[size:]
        return json.loads(body)

    def response(self, seq):
        """The response to request `seq`, passing over events (output) before it."""
        while True:
            message = self.message()
            if message.get("type") == "response" and message.get("request_seq") == seq:
                return message

    def at_end(self):
        """True when the server closed the connection with nothing more to read."""
        try:
            return self.sock.recv(1) == b"" and not self.pending
        except OSError:
            return True


def main():
    wine_run, morvid = sys.argv[1], sys.argv[2]
    server = Server(wine_run, morvid, 0)
    try:
        port = int(server.wait_for(r"morvid dap: listening on 127\.0\.0\.1:(\d+)\n").group(1))
        if port == 0:
            fail("the announced port is 0", server.text)

        # A second server on the taken port says so and ends.
        second = Server(wine_run, morvid, port)
        try:
            status = second.status()
            if status != 1:
                fail(f"a second server on port {port} gave status {status}", second.text)
            second.wait_for(rf"morvid dap: 127\.0\.0\.1:{port}: Address already in use\n")
        finally:
            second.kill()

        client = Client(port)
        seq = client.send("initialize", {"clientID": "port-test", "adapterID": "morvid", "linesStartAt1": True,
                                         "columnsStartAt1": True, "pathFormat": "path"}, split=True)
        reply = client.response(seq)
        if reply.get("success") is not True or reply.get("command") != "initialize":
            fail("initialize did not succeed", json.dumps(reply))
        capabilities = reply.get("body", {})
        for name in ("supportsConfigurationDoneRequest", "supportsDisassembleRequest", "supportsReadMemoryRequest"):
            if capabilities.get(name) is not True:
                fail(f"initialize does not offer {name}", json.dumps(reply))

        # The listener closed once its one client was in.
        try:
            socket.create_connection(("127.0.0.1", port), timeout=5).close()
            fail(f"a second client connected to port {port}")
        except (ConnectionRefusedError, socket.timeout):
            pass

        seq = client.send("disconnect", {})
        reply = client.response(seq)
        if reply.get("success") is not True:
            fail("disconnect did not succeed", json.dumps(reply))
        status = server.status()
        if status != 0:
            fail(f"morvid dap ended with status {status} after disconnect", server.text)
        if not client.at_end():
            fail("the connection stayed open after morvid dap ended")
    finally:
        server.kill()
    print("ok")


if __name__ == "__main__":
    main()
