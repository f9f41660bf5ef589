"""The routes of the test server (see test_server.py for the list and their parameters).

Each route takes the connection handler and the parsed request and returns True when the
connection may serve another request, False when it has been closed or must be.
"""

import gzip
import http
import socket
import struct
import time
import zlib
from urllib.parse import unquote_to_bytes

MAX_STALL_SECONDS = 60  # bound on every deliberate silence, so a wrong client cannot hang CI
_PATTERN = bytes(range(251))


def pattern(size, start=0):
    """size bytes of the pattern P(i) = i % 251, for i from start."""
    if size <= 0:
        return b""
    offset = start % 251
    reps = (offset + size) // 251 + 1
    return (_PATTERN * reps)[offset:offset + size]


def reason(code):
    try:
        return http.HTTPStatus(code).phrase
    except ValueError:
        return {1: "Informational", 2: "Success", 3: "Redirection", 4: "Client Error"}.get(
            code // 100, "Server Error")


def allows_body(code):
    return not (100 <= code < 200 or code in (204, 304))


def parse_query(target):
    """The path and the query parameters as a list of (name, decoded bytes)."""
    path, _, query = target.partition("?")
    params = []
    for piece in query.split("&"):
        if piece:
            name, _, value = piece.partition("=")
            params.append((unquote_to_bytes(name).decode("latin-1"), unquote_to_bytes(value)))
    return path, params


class Params:
    def __init__(self, params):
        self.params = params

    def all(self, name):
        return [v for k, v in self.params if k == name]

    def text(self, name, default=None):
        values = self.all(name)
        return values[0].decode("latin-1") if values else default

    def int(self, name, default=0):
        value = self.text(name)
        return int(value) if value not in (None, "") else default

    def seconds(self, name, default):
        return max(0.0, min(float(self.text(name) or default), MAX_STALL_SECONDS))


def echo(h, req, q):
    h.send_simple(200, req.raw_line + b"".join(req.raw_headers) + req.body)
    return True


def status(h, req, q):
    code = q.int("code", 200)
    headers = []
    if q.text("location") is not None:
        headers.append(("Location", q.all("location")[0]))
    headers += [("Set-Cookie", v) for v in q.all("cookie")]
    h.send_simple(code, b"status %d\n" % code, headers)
    return True


def cookies(h, req, q):
    n = q.int("n", 0)
    headers = [("Set-Cookie", "c%d=v%d; Path=/" % (i, i)) for i in range(n)]
    h.send_simple(200, b"%d cookies\n" % n, headers)
    return True


def setcookie(h, req, q):
    code = q.int("code", 200)
    headers = [("Set-Cookie", v) for v in q.all("v")]
    if q.text("location") is not None:
        headers.append(("Location", q.all("location")[0]))
    h.send_simple(code, b"set %d\n" % len(headers), headers)
    return True


def send_bytes(h, req, q):
    h.send_simple(200, pattern(q.int("size")), content_type="application/octet-stream")
    return True


def chunked(h, req, q):
    size, step = q.int("size"), max(1, q.int("chunk", 1000))
    h.send_head(200, [("Content-Type", "application/octet-stream"),
                      ("Transfer-Encoding", "chunked")])
    for start in range(0, size, step):
        piece = pattern(min(step, size - start), start)
        h.sock.sendall(b"%x\r\n" % len(piece) + piece + b"\r\n")
    h.sock.sendall(b"0\r\n\r\n")
    return True


def accepts(req, coding):
    tokens = (req.header("accept-encoding") or "").lower().split(",")
    return any(t.split(";")[0].strip() == coding for t in tokens)


TEXT_LINE = b"The quick brown fox jumps over the lazy dog.\n"


def compressed(h, req, q, coding):
    size = q.int("size")
    if q.text("text") == "1":
        data = (TEXT_LINE * (size // len(TEXT_LINE) + 1))[:size]
    else:
        data = pattern(size)
    headers = [("Vary", "Accept-Encoding")] + [("Set-Cookie", v) for v in q.all("cookie")]
    if accepts(req, coding):
        if coding == "gzip":
            data = gzip.compress(data)
        elif q.text("raw") == "1":
            c = zlib.compressobj(wbits=-15)
            data = c.compress(data) + c.flush()
        else:
            data = zlib.compress(data)
        headers.append(("Content-Encoding", coding))
    kind = "text/plain" if q.text("text") == "1" else "application/octet-stream"
    h.send_simple(200, data, headers, content_type=kind)
    return True


def cut_body(h, q, reset):
    size, sent = q.int("size", 1000), q.int("sent", 0)
    h.send_head(200, [("Content-Type", "application/octet-stream"),
                      ("Content-Length", str(size))])
    h.sock.sendall(pattern(min(sent, size)))
    if reset:
        time.sleep(0.2)  # let the client read the head first: a reset discards unread data
        h.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    else:
        h.sock.shutdown(socket.SHUT_WR)
        time.sleep(0.1)  # let the FIN go out before the descriptor closes
    return False


def silent(h, req, q):
    time.sleep(q.seconds("seconds", 10))
    return False


def stallbody(h, req, q):
    sent = q.int("sent", 0)
    size = q.int("size", sent + 1000)
    h.send_head(200, [("Content-Type", "application/octet-stream"),
                      ("Content-Length", str(size))])
    h.sock.sendall(pattern(min(sent, size)))
    time.sleep(q.seconds("seconds", 10))
    return False


def trickle(h, req, q):
    count, interval = q.int("bytes", 10), max(0, q.int("interval_ms", 100)) / 1000.0
    h.send_head(200, [("Content-Type", "application/octet-stream"),
                      ("Content-Length", str(count))])
    for i in range(count):
        time.sleep(interval)
        h.sock.sendall(pattern(1, i))
    return True


def trickle_head(h, req, q):
    # A head of about N bytes, one byte every T ms, then the body "ok"; the whole is bounded.
    size, interval = q.int("bytes", 100), max(0, q.int("interval_ms", 100)) / 1000.0
    head = b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Filler: "
    head += b"f" * max(0, size - len(head) - 4) + b"\r\n\r\n"
    deadline = time.monotonic() + 60
    for i in range(len(head)):
        if time.monotonic() > deadline:
            return False
        h.sock.sendall(head[i:i + 1])
        time.sleep(interval)
    h.sock.sendall(b"ok")
    return False


def connections(h, req, q, reset=False):
    h.send_simple(200, b"%d" % h.server.take_count(reset))
    return True


def tls(h, req, q):
    sock = h.sock
    if not hasattr(sock, "session_reused"):
        h.send_simple(200, b"plain\n")
    else:
        text = "%s %s\n" % (sock.version(), "resumed" if sock.session_reused else "new")
        h.send_simple(200, text.encode("ascii"))
    return True


def tls_suite(h, req, q):
    cipher = h.sock.cipher() if hasattr(h.sock, "cipher") else None
    h.send_simple(200, ("%s\n" % (cipher[0] if cipher else "plain")).encode("ascii"))
    return True


def close(h, req, q):
    h.send_simple(200, b"closing\n", close=True)
    return False


def garbage(h, req, q):
    h.sock.sendall(b"this is not an HTTP response\r\n")
    return False


ROUTES = {
    "/echo": echo,
    "/status": status,
    "/cookies": cookies,
    "/setcookie": setcookie,
    "/bytes": send_bytes,
    "/chunked": chunked,
    "/gzip": lambda h, r, q: compressed(h, r, q, "gzip"),
    "/deflate": lambda h, r, q: compressed(h, r, q, "deflate"),
    "/reset": lambda h, r, q: cut_body(h, q, reset=True),
    "/short": lambda h, r, q: cut_body(h, q, reset=False),
    "/silent": silent,
    "/stallbody": stallbody,
    "/trickle": trickle,
    "/trickle-head": trickle_head,
    "/connections": connections,
    "/connections/reset": lambda h, r, q: connections(h, r, q, reset=True),
    "/tls": tls,
    "/tls-suite": tls_suite,
    "/close": close,
    "/garbage": garbage,
    "/empty": lambda h, r, q: False,
}


def dispatch(h, req):
    path, params = parse_query(req.target)
    route = ROUTES.get(path)
    # Any path under /echo/ echoes too: a test of what a target became on the way (dot
    # segments) reads the request line the server received.
    if route is None and path.startswith("/echo/"):
        route = echo
    if route is None:
        h.send_simple(404, b"not found\n")
        return True
    try:
        return route(h, req, Params(params))
    except ValueError:
        h.send_simple(400, b"bad parameter\n")
        return True
