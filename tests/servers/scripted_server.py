#!/usr/bin/env python3
"""Loopback HTTP servers for the client's tests.

scripted_server.py SCRIPT
    SCRIPT is JSON: {"lifetime": seconds, "connections": [conn, ...]}.
    Two listeners are opened on 127.0.0.1; the first line printed is
    "PORTS <port0> <port1>". Connections are served one after the other, in
    the order of the script: conn = {"listener": 0|1, "repeat": n,
    "steps": [step, ...]}. For each, the request is read up to its empty
    line and printed as "REQUEST <listener> <hex of the bytes>" before any
    step runs. Steps:
        ["send", text]              text as Latin-1 bytes; {port0} and
                                    {port1} are replaced by the ports
        ["send_repeat", text, n]    text n times
        ["send_forever", text]      text until the client goes away
        ["paced", text, n, ms]      text in pieces of n bytes, ms apart: a
                                    slow line, or a server that drips
        ["paced_forever", text, n, ms]
                                    the same, text over and over, until the
                                    client goes away
        ["wait", ms]
        ["hold"]                    silence until the client goes away
        ["reset"]                   end with a reset instead of a close
    The server exits after the last connection or after `lifetime`.

scripted_server.py --serve-dir DIR [--lifetime SECONDS]
    Python's http.server for the files of DIR (bodies sent with sendfile);
    prints "PORTS <port> 0".
"""

import json
import os
import socket
import struct
import sys
import threading
import time


def serve_dir(directory, lifetime):
    import functools
    import http.server

    class Handler(http.server.SimpleHTTPRequestHandler):
        def copyfile(self, source, outputfile):
            self.connection.sendfile(source)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(Handler, directory=directory))
    print("PORTS %d 0" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    time.sleep(lifetime)
    server.shutdown()


class Gone(Exception):
    """The client went away or the lifetime ended."""


def run_script(script):
    deadline = time.monotonic() + float(script.get("lifetime", 10))
    listeners = []
    for _ in range(2):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.bind(("127.0.0.1", 0))
        s.listen(16)
        listeners.append(s)
    ports = [s.getsockname()[1] for s in listeners]
    print("PORTS %d %d" % tuple(ports), flush=True)

    def left():
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise Gone()
        return remaining

    def expand(text):
        text = text.replace("{port0}", str(ports[0])).replace("{port1}", str(ports[1]))
        return text.encode("latin-1")

    def send(conn, data):
        view = memoryview(data)
        while view:
            conn.settimeout(left())
            try:
                n = conn.send(view)
            except (BrokenPipeError, ConnectionResetError, socket.timeout):
                raise Gone()
            view = view[n:]

    def paced(conn, data, piece, ms, forever):
        piece = max(1, int(piece))
        while True:
            for at in range(0, len(data), piece):
                send(conn, data[at:at + piece])
                time.sleep(min(ms / 1000.0, left()))
            if not forever:
                return

    def read_request(conn):
        data = b""
        while b"\r\n\r\n" not in data and len(data) < 65536:
            conn.settimeout(left())
            chunk = conn.recv(4096)
            if not chunk:
                break
            data += chunk
        return data

    def hold(conn):
        while True:
            conn.settimeout(left())
            try:
                if not conn.recv(4096):
                    return
            except (ConnectionResetError, socket.timeout):
                return

    try:
        for entry in script["connections"]:
            for _ in range(int(entry.get("repeat", 1))):
                listener = listeners[entry.get("listener", 0)]
                listener.settimeout(left())
                try:
                    conn, _ = listener.accept()
                except socket.timeout:
                    return
                try:
                    request = read_request(conn)
                    print("REQUEST %d %s" % (entry.get("listener", 0), request.hex()), flush=True)
                    reset = False
                    for step in entry["steps"]:
                        op = step[0]
                        if op == "send":
                            send(conn, expand(step[1]))
                        elif op == "send_repeat":
                            send(conn, expand(step[1]) * int(step[2]))
                        elif op == "send_forever":
                            block = expand(step[1]) * max(1, 65536 // max(1, len(step[1])))
                            while True:
                                send(conn, block)
                        elif op in ("paced", "paced_forever"):
                            paced(conn, expand(step[1]), step[2], step[3], op == "paced_forever")
                        elif op == "wait":
                            time.sleep(min(step[1] / 1000.0, left()))
                        elif op == "hold":
                            hold(conn)
                        elif op == "reset":
                            reset = True
                        else:
                            raise ValueError("unknown step " + op)
                except (Gone, OSError):
                    reset = False
                finally:
                    if reset:
                        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    conn.close()
    except Gone:
        pass


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "--serve-dir":
        lifetime = 20.0
        if len(sys.argv) >= 5 and sys.argv[3] == "--lifetime":
            lifetime = float(sys.argv[4])
        serve_dir(sys.argv[2], lifetime)
    elif len(sys.argv) == 2:
        run_script(json.loads(sys.argv[1]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
