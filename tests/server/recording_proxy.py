#!/usr/bin/env python3
"""A recording HTTP proxy for the VelmoranthHttp proxy tests (Python standard library only).

Usage: python3 recording_proxy.py --log FILE

Listens on 127.0.0.1 on free ports, one listener per way of behaving:

  forward    a working proxy. A request in absolute form (GET http://host:port/path) goes to
             the origin in origin form (GET /path), with the hop-by-hop lines (Connection and
             those it names, Proxy-Connection, Keep-Alive, Proxy-Authorization, TE, Upgrade)
             left out and "Connection: close" to the origin; the origin's answer comes back
             whole, and the client's connection stays open unless the answer runs to the close.
             CONNECT host:port answers "200 Connection established" and then carries bytes both
             ways until either side closes.
  407, 502   answer every request (CONNECT or not) with "407 Proxy Authentication Required" or
             "502 Bad Gateway" and a body that starts "PROXY BODY", then wait for the next
             request on the same connection.
  close      read the request head, then close without sending a byte.

The origin is always 127.0.0.1: the host of a request must be localhost, a name under
.localhost or 127.0.0.1, else the forward listener answers 502 and connects nowhere.

Every request head a listener receives is appended to FILE before it is answered, as

    RECORD <listener> <connection> <length>\\n<the head: request line, header lines and the
    blank line, bytes as received>

where <connection> counts the accepted client connections of all listeners from 1. Once
listening it prints one line of JSON to stdout:

    {"forward": P, "407": P, "502": P, "close": P}

and runs until its stdin reaches EOF or SIGTERM comes.
"""

import argparse
import os
import socket
import socketserver
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_server import BadRequest, Listener, read_request, serve  # noqa: E402  (beside it)

IDLE_TIMEOUT = 60  # seconds a client or origin connection may sit silent before it is dropped
HOP_BY_HOP = {"connection", "proxy-connection", "keep-alive", "proxy-authorization", "te",
              "trailer", "transfer-encoding", "upgrade"}
REFUSALS = {
    "407": b"HTTP/1.1 407 Proxy Authentication Required\r\n"
           b"Proxy-Authenticate: Basic realm=\"test proxy\"\r\n",
    "502": b"HTTP/1.1 502 Bad Gateway\r\n",
}
REFUSAL_BODY = b"PROXY BODY: this proxy refuses the request\n"


class Log:
    """The record file, written whole record by record (the listeners run on many threads)."""

    def __init__(self, path):
        self.file = open(path, "wb")
        self.lock = threading.Lock()
        self.connections = 0

    def next_connection(self):
        with self.lock:
            self.connections += 1
            return self.connections

    def record(self, listener, connection, head):
        with self.lock:
            self.file.write(b"RECORD %s %d %d\n" % (listener.encode(), connection, len(head)))
            self.file.write(head)
            self.file.flush()  # in the file before the answer leaves: the client reads it after


def local_origin(host):
    """True for the host names that stand for 127.0.0.1 here; nothing else is reached."""
    host = host.lower().rstrip(".")
    return host in ("localhost", "127.0.0.1") or host.endswith(".localhost")


def split_authority(authority, default_port):
    """(host, port) of "host[:port]" or "[v6]:port"; port None when it is not 1 to 65535."""
    if authority.startswith("["):
        end = authority.find("]")
        host, rest = authority[1:end], authority[end + 1:]
        port = rest[1:] if rest.startswith(":") else ""
    else:
        host, _, port = authority.partition(":")
    port = port or str(default_port)
    if not port.isdigit() or not 0 < int(port) < 65536:
        return host, None
    return host, int(port)


def origin_form(target):
    """(authority, origin-form target) of an absolute http:// target, or None."""
    if not target.lower().startswith("http://"):
        return None
    rest = target[len("http://"):]
    end = len(rest)
    for mark in "/?#":
        index = rest.find(mark)
        if index != -1:
            end = min(end, index)
    path = rest[end:]
    if not path.startswith("/"):
        path = "/" + path
    return rest[:end], path


def connect_origin(authority, default_port):
    host, port = split_authority(authority, default_port)
    if port is None or not local_origin(host):
        return None
    try:
        return socket.create_connection(("127.0.0.1", port), timeout=IDLE_TIMEOUT)
    except OSError:
        return None


def pipe(source_read, target):
    """Copies bytes until the source ends, then ends the target's sending side."""
    try:
        while True:
            data = source_read(65536)
            if not data:
                break
            target.sendall(data)
    except OSError:
        pass
    try:
        target.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def has_body_framing(head):
    """True when a response head frames its body (Content-Length or chunked) or has none."""
    status = head.split(b" ", 2)[1] if head.count(b" ") >= 1 else b""
    if status[:1] == b"1" or status in (b"204", b"304"):
        return True
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        name = name.strip().lower()
        if name == b"content-length" or (name == b"transfer-encoding" and
                                         b"chunked" in value.lower()):
            return True
    return False


class Handler(socketserver.BaseRequestHandler):
    """Serves the requests of one client connection in the way of its listener."""

    def setup(self):
        self.connection = self.server.log.next_connection()
        self.request.settimeout(IDLE_TIMEOUT)
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.rfile = self.request.makefile("rb")

    def handle(self):
        while True:
            try:
                req = read_request(self.rfile, lambda: self.request.sendall(
                    b"HTTP/1.1 100 Continue\r\n\r\n"))
            except (BadRequest, ValueError, OSError):
                return
            if req is None:
                return
            self.server.log.record(self.server.mode, self.connection,
                                   req.raw_line + b"".join(req.raw_headers))
            if not self.answer(req):
                return

    def answer(self, req):
        """Answers one request; True when the connection may carry another."""
        mode = self.server.mode
        if mode == "close":
            return False
        if mode in REFUSALS:
            self.request.sendall(REFUSALS[mode] + b"Content-Type: text/plain\r\n"
                                 b"Content-Length: %d\r\n\r\n" % len(REFUSAL_BODY) + REFUSAL_BODY)
            return True
        if req.method == "CONNECT":
            return self.tunnel(req)
        return self.forward(req)

    def refuse(self, why):
        body = b"PROXY BODY: " + why + b"\n"
        self.request.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/plain\r\n"
                             b"Content-Length: %d\r\n\r\n" % len(body) + body)
        return True

    def tunnel(self, req):
        origin = connect_origin(req.target, 443)
        if origin is None:
            return self.refuse(b"no such local origin")
        self.request.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        origin.settimeout(IDLE_TIMEOUT)
        upstream = threading.Thread(target=pipe, args=(self.rfile.read1, origin), daemon=True)
        upstream.start()
        pipe(origin.recv, self.request)
        upstream.join()
        origin.close()
        return False

    def forward(self, req):
        split = origin_form(req.target)
        if split is None:
            return self.refuse(b"not an absolute http:// target")
        authority, path = split
        origin = connect_origin(authority, 80)
        if origin is None:
            return self.refuse(b"no such local origin")
        named = set()
        for name, value in req.headers:
            if name == "connection":
                named |= {token.strip().lower() for token in value.split(",")}
        lines = [line for line, (name, _) in zip(req.raw_headers, req.headers)
                 if name not in HOP_BY_HOP and name not in named and name != "content-length"]
        head = b"%s %s %s\r\n" % (req.method.encode("latin-1"), path.encode("latin-1"),
                                  req.version.encode("latin-1"))
        head += b"".join(lines)
        if req.body or req.header("content-length") or req.header("transfer-encoding"):
            head += b"Content-Length: %d\r\n" % len(req.body)
        head += b"Connection: close\r\n\r\n"
        answer = bytearray()
        try:
            origin.sendall(head + req.body)
            while True:
                data = origin.recv(65536)
                if not data:
                    break
                answer += data
        except OSError:
            pass
        finally:
            origin.close()
        if not answer:
            return self.refuse(b"the origin sent nothing")
        end = answer.find(b"\r\n\r\n")
        response_head = bytes(answer[:end]) if end != -1 else bytes(answer)
        self.request.sendall(answer)
        return has_body_framing(response_head) and not req.wants_close()

    def finish(self):
        try:
            self.rfile.close()
            self.request.close()
        except OSError:
            pass


class ProxyListener(Listener):
    """A listener of the test server's kind (127.0.0.1, a free port) that serves as a proxy."""

    def __init__(self, mode, log):
        self.mode = mode
        self.log = log
        super().__init__(handler=Handler)


def main():
    parser = argparse.ArgumentParser(description="VelmoranthHttp recording proxy")
    parser.add_argument("--log", required=True, help="file that receives every request head")
    args = parser.parse_args()

    log = Log(args.log)
    listeners = {mode: ProxyListener(mode, log) for mode in ("forward", "407", "502", "close")}
    serve(listeners, {mode: listener.server_address[1] for mode, listener in listeners.items()})


if __name__ == "__main__":
    main()
