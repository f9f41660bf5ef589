#!/usr/bin/env python3
"""Local HTTP/HTTPS server for the VelmoranthHttp tests (Python standard library only).

Usage: python3 test_server.py [--tls-dir DIR]

Listens on 127.0.0.1 on free ports: one plain HTTP listener and, with --tls-dir (a directory
filled by make_certs.sh), four HTTPS listeners that use DIR/server.pem (good certificate for
localhost and 127.0.0.1), DIR/wronghost.pem (signed by the test CA for wrong.example only),
DIR/nameonly.pem (signed by the test CA for the name localhost, not for 127.0.0.1) and
DIR/selfsigned.pem (not from the CA). TLS 1.2 and 1.3 are allowed; a client may resume its TLS
sessions (tickets). The first HTTPS listener takes the suite the client prefers, as nginx does
by default; the others choose by their own order (AES-256-GCM first for TLS 1.3). Once
listening it prints one line of JSON to stdout:

    {"http": P, "https": P|null, "https_wronghost": P|null, "https_nameonly": P|null,
     "https_untrusted": P|null}

and runs until its stdin reaches EOF or it gets SIGTERM (--ignore-stdin: SIGTERM only).

The server is threaded (one thread per connection), speaks HTTP/1.1 with keep-alive (closing
when the client asks for it, or the request is HTTP/1.0 without keep-alive), always sends a
reason phrase and keeps header lines short and ASCII (except where a route is asked to send
given bytes). A request body is read by Content-Length or chunked transfer coding. A request
carrying "Expect: 100-continue" gets an interim "100 Continue" first.

Routes, for any method; parameters are in the query string, values percent-decoded ('+' stays
'+'). The pattern P(i) below is the byte i % 251, for i counted from the body's first byte.

  /echo, /echo/ANY           200, text/plain; the body is the request as received: the raw
                             request line, the raw header lines in order (line endings as sent),
                             the blank line, then the body bytes (de-chunked when chunked).
  /status?code=N[&location=URL][&cookie=RAW ...]
                             status N (default 200), a Location header only when location is
                             given, one Set-Cookie header per cookie, a small text body
                             ("status N\\n"); no body for 1xx, 204 and 304.
  /cookies?n=N               200 with N Set-Cookie headers "c0=v0; Path=/" ... "c{N-1}=v{N-1};
                             Path=/", in that order.
  /setcookie?v=RAW[&v=RAW ...][&code=N][&location=URL]
                             one Set-Cookie header per v, value exactly as given (decoded bytes),
                             status N (default 200), optional Location.
  /bytes?size=N              N bytes of P, Content-Length N.
  /chunked?size=N[&chunk=K]  the same N bytes with chunked transfer coding, K bytes a chunk
                             (default 1000).
  /gzip?size=N[&text=1][&cookie=V]...
                             N bytes of P, gzip-encoded (Content-Encoding: gzip) only when the
                             request's Accept-Encoding lists gzip; plain otherwise. With text=1
                             the N bytes repeat the line "The quick brown fox jumps over the
                             lazy dog.\n" instead (text/plain). Each cookie=V adds
                             "Set-Cookie: V".
  /deflate?size=N[&raw=1][&text=1]
                             likewise for deflate: a zlib stream, or a raw deflate stream with
                             raw=1 (Content-Encoding: deflate).
  /reset?size=N&sent=M       announces Content-Length N, sends M bytes of P, then resets the
                             connection (SO_LINGER 0, RST).
  /short?size=N&sent=M       announces Content-Length N, sends M bytes of P, closes cleanly (FIN).
  /silent?seconds=S          reads the request, answers nothing, closes after S seconds
                             (default 10, at most 60).
  /stallbody?sent=M&seconds=S[&size=N]
                             headers with Content-Length N (default M + 1000) and M bytes of P,
                             then silence for S seconds (default 10, at most 60), then close.
  /trickle?bytes=N&interval_ms=T
                             Content-Length N, then one byte of P every T ms (default 100).
  /trickle-head?bytes=N&interval_ms=T
                             a 200 head of about N bytes (default 100) sent one byte every T ms
                             (default 100), then the body "ok", then close.
  /connections               text body: the number of TCP connections this listener accepted.
  /connections/reset         sets this listener's count to 0 and answers "0".
  /tls                       text body: "<version> resumed" or "<version> new" for the TLS
                             session of this connection (version as "TLSv1.3"), "plain"
                             without TLS.
  /tls-suite                 text body: the name of this connection's cipher suite (such as
                             "TLS_AES_128_GCM_SHA256"), "plain" without TLS.
  /close                     200 with "Connection: close", then closes.
  /garbage                   writes a line that is not HTTP and closes.
  /empty                     closes without answering.
  anything else              404 "not found".
"""

import argparse
import json
import os
import signal
import socket
import socketserver
import ssl
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import routes  # noqa: E402  (next to this file)

IDLE_TIMEOUT = 120  # seconds a kept-alive connection may sit idle before the server drops it
MAX_LINE = 65536  # longest request or header line accepted


class Request:
    """One parsed request: raw bytes kept for /echo, decoded pieces for the routes."""

    def __init__(self, raw_line, raw_headers, method, target, version, headers, body):
        self.raw_line = raw_line
        self.raw_headers = raw_headers
        self.method = method
        self.target = target
        self.version = version
        self.headers = headers  # list of (lower-case name, value) in order
        self.body = body

    def header(self, name):
        name = name.lower()
        for key, value in self.headers:
            if key == name:
                return value
        return None

    def wants_close(self):
        conn = (self.header("connection") or "").lower()
        if self.version == "HTTP/1.0":
            return "keep-alive" not in conn
        return "close" in conn


class BadRequest(Exception):
    pass


def read_line(rfile):
    line = rfile.readline(MAX_LINE + 1)
    if len(line) > MAX_LINE:
        raise BadRequest("line too long")
    return line


def read_chunked(rfile):
    body = bytearray()
    while True:
        size_line = read_line(rfile)
        if not size_line:
            raise BadRequest("eof in chunked body")
        size = int(size_line.split(b";")[0].strip() or b"0", 16)
        if size == 0:
            while read_line(rfile) not in (b"\r\n", b"\n", b""):
                pass  # trailers
            return bytes(body)
        body += rfile.read(size)
        read_line(rfile)


def read_request(rfile, send_continue):
    """Reads one request; None at a clean end of the connection."""
    raw_line = read_line(rfile)
    while raw_line in (b"\r\n", b"\n"):
        raw_line = read_line(rfile)  # tolerate stray blank lines between requests
    if not raw_line:
        return None
    parts = raw_line.decode("latin-1").split()
    if len(parts) != 3:
        raise BadRequest("bad request line")
    method, target, version = parts
    raw_headers = []
    headers = []
    while True:
        line = read_line(rfile)
        if not line:
            raise BadRequest("eof in headers")
        if line in (b"\r\n", b"\n"):
            blank = line
            break
        raw_headers.append(line)
        name, sep, value = line.decode("latin-1").partition(":")
        if not sep:
            raise BadRequest("bad header line")
        headers.append((name.strip().lower(), value.strip()))
    req = Request(raw_line, raw_headers + [blank], method, target, version, headers, b"")
    if (req.header("expect") or "").lower() == "100-continue":
        send_continue()
    if "chunked" in (req.header("transfer-encoding") or "").lower():
        req.body = read_chunked(rfile)
    else:
        length = int(req.header("content-length") or "0")
        req.body = rfile.read(length) if length > 0 else b""
        if len(req.body) != length:
            raise BadRequest("short body")
    return req


class Handler(socketserver.BaseRequestHandler):
    """Serves the requests of one TCP connection, one after the other."""

    def setup(self):
        self.server.count_connection()
        sock = self.request
        sock.settimeout(IDLE_TIMEOUT)
        # Small writes go out at once: no waiting on the client's delayed acknowledgement.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if self.server.tls_context is not None:
            sock = self.server.tls_context.wrap_socket(sock, server_side=True)
        self.sock = sock
        self.rfile = sock.makefile("rb")

    def handle(self):
        while True:
            try:
                req = read_request(self.rfile, lambda: self.sock.sendall(
                    b"HTTP/1.1 100 Continue\r\n\r\n"))
            except BadRequest:
                self.send_simple(400, b"bad request\n", close=True)
                return
            if req is None:
                self.close_tls()
                return
            keep_open = routes.dispatch(self, req)
            if not keep_open or req.wants_close():
                return

    def close_tls(self):
        """Answers the client's end of a TLS connection with ours (close_notify), so that its
        TLS session stays resumable by session id: TLS forgets a session whose connection
        ended without it."""
        if self.server.tls_context is None:
            return
        try:
            self.sock.settimeout(0)  # send ours; do not wait for anything more
            self.sock.unwrap()
        except (OSError, ValueError):
            pass

    def finish(self):
        try:
            self.rfile.close()
            self.sock.close()
        except OSError:
            pass

    # Helpers the routes use.
    def send_head(self, code, headers, close=False, body=b""):
        lines = ["HTTP/1.1 %d %s" % (code, routes.reason(code))]
        lines += ["%s: %s" % (k, v) for k, v in headers if not isinstance(v, bytes)]
        head = "\r\n".join(lines).encode("ascii") + b"\r\n"
        for k, v in headers:
            if isinstance(v, bytes):
                head += k.encode("ascii") + b": " + v + b"\r\n"
        if close:
            head += b"Connection: close\r\n"
        self.sock.sendall(head + b"\r\n" + body)

    def send_simple(self, code, body, headers=(), close=False, content_type="text/plain"):
        all_headers = list(headers)
        if routes.allows_body(code):
            all_headers += [("Content-Type", content_type), ("Content-Length", str(len(body)))]
        else:
            body = b""
        self.send_head(code, all_headers, close=close, body=body)


class Listener(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    block_on_close = False
    allow_reuse_address = True

    def __init__(self, tls_context=None, handler=None):
        self.tls_context = tls_context
        self.connections = 0
        self.lock = threading.Lock()
        super().__init__(("127.0.0.1", 0), handler or Handler)

    def count_connection(self):
        with self.lock:
            self.connections += 1

    def take_count(self, reset=False):
        with self.lock:
            value = self.connections
            if reset:
                self.connections = 0
            return 0 if reset else value

    def handle_error(self, request, client_address):
        pass  # a client that goes away (or refuses our certificate) is not an error here


def tls_context(tls_dir, name, client_order=False):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    if client_order:
        ctx.options &= ~ssl.OP_CIPHER_SERVER_PREFERENCE
    ctx.load_cert_chain(os.path.join(tls_dir, name + ".pem"), os.path.join(tls_dir, name + ".key"))
    return ctx


def main():
    parser = argparse.ArgumentParser(description="VelmoranthHttp test server")
    parser.add_argument("--tls-dir", help="directory made by make_certs.sh; enables HTTPS")
    parser.add_argument("--ignore-stdin", action="store_true",
                        help="do not stop at EOF on stdin (stop with SIGTERM)")
    args = parser.parse_args()

    listeners = {"http": Listener()}
    ports = {"http": listeners["http"].server_address[1], "https": None,
             "https_wronghost": None, "https_nameonly": None, "https_untrusted": None}
    if args.tls_dir:
        for key, cert in (("https", "server"), ("https_wronghost", "wronghost"),
                          ("https_nameonly", "nameonly"), ("https_untrusted", "selfsigned")):
            context = tls_context(args.tls_dir, cert, client_order=key == "https")
            listeners[key] = Listener(context)
            ports[key] = listeners[key].server_address[1]
    serve(listeners, ports, args.ignore_stdin)


def serve(listeners, ports, ignore_stdin=False):
    """Serves the listeners, prints the ports as one line of JSON, and runs until stdin reaches
    EOF (unless ignore_stdin) or SIGTERM comes; then closes the listeners."""
    for listener in listeners.values():
        threading.Thread(target=listener.serve_forever, args=(0.1,), daemon=True).start()

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    if not ignore_stdin:
        def wait_eof():
            while sys.stdin.buffer.read1(4096):
                pass
            stop.set()
        threading.Thread(target=wait_eof, daemon=True).start()

    print(json.dumps(ports), flush=True)
    while not stop.wait(0.2):
        pass
    for listener in listeners.values():
        listener.shutdown()
        listener.server_close()


if __name__ == "__main__":
    main()
