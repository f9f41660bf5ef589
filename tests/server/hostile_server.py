#!/usr/bin/env python3
"""Misbehaving servers for the VelmoranthHttp hostile tests (Python standard library only).

Usage: python3 hostile_server.py --tls-dir DIR -- COMMAND [ARG...]

Makes the test certificates into DIR (make_certs.sh, plus an expired one), starts the
listeners below on 127.0.0.1 on free ports, runs COMMAND with these variables set, and
exits with COMMAND's exit code (128 + N when a signal N ended it):

  VH_HOSTILE_PORT          plain HTTP, raw socket: the routes below
  VH_HOSTILE_EXPIRED_PORT  HTTPS with a certificate from the test CA that expired in 2020
  VH_HOSTILE_TLS_OLD_PORT  HTTPS offering only TLS 1.0 and 1.1
  VH_HOSTILE_TLS13_PORT    HTTPS offering only TLS 1.3 (good certificate)
  VH_HOSTILE_WRONGHOST_PORT  HTTPS with a certificate from the test CA for wrong.example only
  VH_HOSTILE_UNTRUSTED_PORT  HTTPS with a self-signed certificate for localhost
  VH_HOSTILE_REFUSED_PORT  a port bound on 127.0.0.1 where nothing listens: connections to it
                           are refused
  VH_HOSTILE_KEPT_PORTS    KEPT_LISTENERS more plain listeners with the routes below, comma
                           separated; VH_HOSTILE_KEPT_TLS_PORTS the same over HTTPS (good
                           certificate, TLS 1.2 and 1.3). One per row on a kept connection: a
                           client whose connection pool spans sessions (Wine's WinHTTP) then
                           cannot take one row's kept connection for another row's request
  SSL_CERT_FILE, VH_CA_FILE  DIR/ca.pem

(and with every proxy variable removed). Every listener reads one request head, writes its
answer byte for byte as the route builds it, and closes the connection. The TLS listeners
answer "200 OK" with the body "tls ok" to whoever completes a handshake.

Routes of the plain listener (query parameters are optional):

  /headers?bytes=N        200 after N bytes (default 1 MiB) of header lines of 1000 bytes
  /header-line?bytes=N    200 with one header line of N bytes (default 100 KiB)
  /set-cookies?n=N        200 with N Set-Cookie headers "cI=vI" (default 1000)
  /set-cookie-long?bytes=N  200 with one Set-Cookie "big=" + N bytes (default 100 KiB)
  /location-long?chars=N  302 with a Location of N characters (default 10 000)
  /chunked-invalid        chunked body whose first chunk size is "zz"
  /chunk-huge             chunked body whose first chunk size is 2^63 (8000000000000000)
  /short-body             Content-Length 1000, 10 bytes, then the end of the connection
  /chunk-cut              chunked body: a chunk of 16 bytes of which 5 arrive, then the end of
                          the connection
  /chunked-with-length    chunked body "hello world", whole, with "Content-Length: 1000" beside
                          its Transfer-Encoding
  /no-answer              the end of the connection without a byte of answer
  /http10                 HTTP/1.0 response without Content-Length: the body runs to the end
  /interim                "100 Continue" and "102 Processing" before "200 OK" with "final"
  /cr-ends-head           200 whose head ends with "\r\r\n" (a line that starts with CR), body "hello"
  /garbage                a line that is not HTTP at all
  /status-digits?code=C   "HTTP/2 C" (default 1000: a status of four digits) with a chunked body
                          of two chunks, "two" and " chunks"
  /control-bytes?nul=1    302 with control bytes in Set-Cookie, Location and another value;
                          with nul=1 the Set-Cookie value holds a NUL byte too
  /echo-cookie            200 with the request's Cookie header value as the body, or "(none)"
  /gzip-bomb              gzip of 1 GiB of zero bytes (about 1 MiB on the wire)
  /gzip-corrupt           a gzip header followed by bytes that are no deflate stream
  /deflate?raw=1          "deflated body" as a zlib stream, or a raw deflate stream with raw=1
  /stop-mid-body?seconds=S  Content-Length 100 000, 1000 bytes, silence for S seconds
                          (default 2, at most 60), then the end of the connection
  /trickle?bytes=N        Content-Length N (default 10), then one byte a second
  /set-cookie-among?bytes=N&at=I&attrs=1
                          200 with Set-Cookie "a=1" and "c=3" and, at index I (default 1),
                          "big=" + N bytes (default 5000), with attrs=1 followed by Path,
                          Expires, Secure, HttpOnly and SameSite
  /unknown-coding         200 "not really coded" sent as Content-Encoding "x-unknown"
  /transfer-coded?te=LIST&ce=LIST&lines=1&length=N
                          200 "transfer coded body", coded by the content codings of ce (none by
                          default) and then by the transfer codings of te (default
                          "gzip,chunked"), each in the order listed: gzip and x-gzip as gzip,
                          deflate as a zlib stream, chunked as chunks, identity and any other
                          name not at all. "Transfer-Encoding: LIST" (with lines=1 one line per
                          coding); when chunked is not the last, the body runs to the close,
                          with length=N after a "Content-Length: N" that does not count
  /gzip-bomb?stacked=1    with stacked=1: "Content-Encoding: gzip, gzip", gzip of the gzip bomb
  /gzip-bomb?transfer=1   with transfer=1: the gzip bomb as "Transfer-Encoding: gzip, chunked"
  /gzip-members?tail=HEX  gzip of "first " and gzip of "second" one after the other, then the
                          bytes HEX (default none): some padding, or the start of a broken member
  /length?value=V&seconds=S
                          200 with the header line "Content-Length: V" as given, the body
                          "hello", then S seconds of silence (default 2) before the close
  anything else           404

Routes that keep the connection (any listener with the routes). After the answer the
connection stays open: on a "served" one the next request is routed as usual; on a "spoilt"
one (the client must not send on it again) a request is answered with 200 and the body
"reused a spoilt connection", so that a test sees the reuse. Either waits at most
KEPT_SECONDS for that request, then closes.

  /keep/ok                200 "kept" with Content-Length (served)
  /keep/stray-408         200 "first", then 0.1 s later "408 Request Timeout" and the close
  /keep/stray-cookie      200 "first", then 0.1 s later a second unasked 200 with
                          "Set-Cookie: stray=1" and body "stray" (spoilt)
  /keep/content-length?values=A,B|lines=A,B
                          200 "hello" whose Content-Length is given as one list (values) or
                          as one line per number (lines); spoilt when the numbers differ
  /keep/switching         101 Switching Protocols that no one asked for, then bytes of some
                          other protocol (spoilt)
  /keep/transfer-coded?te=LIST
                          /transfer-coded, kept open after its last chunk (spoilt: a body with
                          transfer codings besides chunked leaves no connection to reuse)
  (/head-size, on any listener with the routes: 200 with the size of the request head in
  bytes as its body, the head read whole however long it is.)
  /keep/drop-kept?id=NAME  counts the request (GET or POST, its body read whole) under NAME;
                          first on its connection: 200 "seen=COUNT" (served); later on a kept
                          connection: the close, with no answer
  /keep/seen?id=NAME      200 "seen=COUNT": how many /keep/drop-kept requests came for NAME
"""

import gzip
import os
import signal
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import warnings
import zlib
from urllib.parse import parse_qs, urlsplit

HERE = os.path.dirname(os.path.abspath(__file__))
PROXY_VARS = ("http_proxy", "https_proxy", "all_proxy", "no_proxy")
MAX_HEAD = 65536  # longest request head read
MAX_SILENCE = 60  # bound on every deliberate silence, so that a wrong client cannot hang CI
KEPT_SECONDS = 5  # how long a kept connection waits for the next request
KEPT_LISTENERS = 10  # of each kind, plain and TLS
BOMB_SIZE = 1 << 30

_bomb = None
_stacked_bomb = None
_bomb_lock = threading.Lock()


def gzip_bomb():
    """gzip of BOMB_SIZE zero bytes, made once (a few seconds; main() starts it early)."""
    global _bomb
    with _bomb_lock:
        if _bomb is None:
            out = [b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff"]
            deflater = zlib.compressobj(9, zlib.DEFLATED, -15)
            block = bytes(1 << 20)
            crc = 0
            for _ in range(BOMB_SIZE // len(block)):
                out.append(deflater.compress(block))
                crc = zlib.crc32(block, crc)
            out.append(deflater.flush())
            out.append(crc.to_bytes(4, "little") + (BOMB_SIZE & 0xFFFFFFFF).to_bytes(4, "little"))
            _bomb = b"".join(out)
        return _bomb


def stacked_gzip_bomb():
    """The gzip bomb gzipped once more: a few KiB on the wire for "gzip, gzip"."""
    global _stacked_bomb
    bomb = gzip_bomb()
    with _bomb_lock:
        if _stacked_bomb is None:
            _stacked_bomb = gzip.compress(bomb, 9)
        return _stacked_bomb


def response(status, headers=(), body=b"", length=True, version=b"HTTP/1.1"):
    """A response as bytes; headers are (name, value) pairs of bytes or str."""
    head = [version + b" " + status]
    for name, value in headers:
        name = name.encode("latin-1") if isinstance(name, str) else name
        value = value.encode("latin-1") if isinstance(value, str) else value
        head.append(name + b": " + value)
    if length:
        head.append(b"Content-Length: " + str(len(body)).encode())
    head.append(b"Connection: close")
    return b"\r\n".join(head) + b"\r\n\r\n" + body


TRANSFER_CODED_BODY = b"transfer coded body"


def coded(data, coding):
    """data after one content or transfer coding, as /transfer-coded applies them."""
    name = coding.strip().lower()
    if name in ("gzip", "x-gzip"):
        return gzip.compress(data, mtime=0)
    if name == "deflate":
        return zlib.compress(data)
    if name == "chunked":
        half = max(1, len(data) // 2)
        return b"".join(b"%x\r\n%s\r\n" % (len(part), part)
                        for part in (data[:half], data[half:]) if part) + b"0\r\n\r\n"
    return data  # identity, or a coding no one knows


def transfer_coded(query, keep=False):
    """The answer of /transfer-coded (see the docstring), and whether chunks frame it."""
    te = [c for c in query.get("te", "gzip,chunked").split(",") if c.strip()]
    ce = [c for c in query.get("ce", "").split(",") if c.strip()]
    body = TRANSFER_CODED_BODY
    for coding in ce + te:
        body = coded(body, coding)
    fields = [("Content-Encoding", ", ".join(ce))] if ce else []
    if query.get("lines") == "1":
        fields += [("Transfer-Encoding", c) for c in te]
    else:
        fields.append(("Transfer-Encoding", ", ".join(te)))
    if "length" in query:
        fields.append(("Content-Length", query["length"]))
    framed = bool(te) and te[-1].strip().lower() == "chunked"
    if not (keep and framed):
        fields.append(("Connection", "close"))
    head = b"".join(b"%s: %s\r\n" % (n.encode(), v.encode("latin-1")) for n, v in fields)
    return b"HTTP/1.1 200 OK\r\n" + head + b"\r\n" + body, framed


def route(path, query, head, sock):
    """Writes the answer for path. query maps names to their first value; head is the request."""
    def number(name, default):
        try:
            return int(query.get(name, default))
        except ValueError:
            return default

    if path == "/headers":
        lines = b"".join(b"X-Filler-%06d: %s\r\n" % (i, b"f" * 981)
                         for i in range(number("bytes", 1 << 20) // 1000))
        sock.sendall(b"HTTP/1.1 200 OK\r\n" + lines +
                     b"Content-Length: 2\r\nConnection: close\r\n\r\nok")
    elif path == "/header-line":
        sock.sendall(response(b"200 OK", [("X-Long", b"l" * number("bytes", 100 << 10))], b"ok"))
    elif path == "/set-cookies":
        cookies = [("Set-Cookie", "c%d=v%d" % (i, i)) for i in range(number("n", 1000))]
        sock.sendall(response(b"200 OK", cookies, b"ok"))
    elif path == "/set-cookie-long":
        big = b"big=" + b"c" * number("bytes", 100 << 10) + b"; Path=/"
        sock.sendall(response(b"200 OK", [("Set-Cookie", big)], b"ok"))
    elif path == "/location-long":
        prefix = b"http://127.0.0.1/"
        target = prefix + b"a" * (number("chars", 10000) - len(prefix))
        sock.sendall(response(b"302 Found", [("Location", target)], b"moved"))
    elif path == "/chunked-invalid":
        sock.sendall(response(b"200 OK", [("Transfer-Encoding", "chunked")],
                              b"zz\r\nhello\r\n0\r\n\r\n", length=False))
    elif path == "/chunk-huge":
        sock.sendall(response(b"200 OK", [("Transfer-Encoding", "chunked")],
                              b"8000000000000000\r\nhello", length=False))
    elif path == "/short-body":
        sock.sendall(response(b"200 OK", [("Content-Length", "1000")], b"0123456789",
                              length=False))
    elif path == "/chunk-cut":
        sock.sendall(response(b"200 OK", [("Transfer-Encoding", "chunked")],
                              b"5\r\nfirst\r\n10\r\nhello", length=False))
    elif path == "/chunked-with-length":
        sock.sendall(response(b"200 OK", [("Transfer-Encoding", "chunked"),
                                          ("Content-Length", "1000")],
                              b"5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", length=False))
    elif path == "/no-answer":
        pass
    elif path == "/head-size":
        while b"\r\n\r\n" not in head:
            chunk = sock.recv(65536)
            if not chunk:
                break
            head += chunk
        size = head.find(b"\r\n\r\n") + 4
        sock.sendall(response(b"200 OK", body=b"%d" % size))
    elif path == "/http10":
        sock.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n"
                     b"close-delimited body")
    elif path == "/interim":
        sock.sendall(b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n" +
                     response(b"200 OK", body=b"final"))
    elif path == "/cr-ends-head":
        sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\r\nhello")
    elif path == "/garbage":
        sock.sendall(b"SSH-2.0-this is no HTTP server\r\n\r\n")
    elif path == "/status-digits":
        code = query.get("code", "1000").encode("latin-1")
        sock.sendall(b"HTTP/2 " + code + b"\r\nTransfer-Encoding: chunked\r\n\r\n"
                     b"3\r\ntwo\r\n7\r\n chunks\r\n0\r\n\r\n")
    elif path == "/control-bytes":
        zero = b"\x00" if query.get("nul") == "1" else b""
        sock.sendall(response(b"302 Found", [("Set-Cookie", b"ctl=\x01" + zero + b"\x1b\x7f; Path=/"),
                                             ("Set-Cookie", b"plain=1"),
                                             ("Location", b"/next\x01hidden"),
                                             ("X-Control", b"\x08\x0b\x0c\x7f")], b"ok"))
    elif path == "/echo-cookie":
        cookie = [line[7:].strip() for line in head.split(b"\r\n")
                  if line.lower().startswith(b"cookie:")]
        sock.sendall(response(b"200 OK", body=cookie[0] if cookie else b"(none)"))
    elif path == "/gzip-bomb" and query.get("stacked") == "1":
        sock.sendall(response(b"200 OK", [("Content-Encoding", "gzip, gzip")],
                              stacked_gzip_bomb()))
    elif path == "/gzip-bomb" and query.get("transfer") == "1":
        sock.sendall(response(b"200 OK", [("Transfer-Encoding", "gzip, chunked")],
                              coded(gzip_bomb(), "chunked"), length=False))
    elif path == "/gzip-bomb":
        sock.sendall(response(b"200 OK", [("Content-Encoding", "gzip")], gzip_bomb()))
    elif path == "/gzip-corrupt":
        sock.sendall(response(b"200 OK", [("Content-Encoding", "gzip")],
                              gzip.compress(b"x")[:10] + b"this is no deflate stream" * 4))
    elif path == "/deflate":
        if query.get("raw") == "1":
            deflater = zlib.compressobj(6, zlib.DEFLATED, -15)
            body = deflater.compress(b"deflated body") + deflater.flush()
        else:
            body = zlib.compress(b"deflated body")
        sock.sendall(response(b"200 OK", [("Content-Encoding", "deflate")], body))
    elif path == "/stop-mid-body":
        sock.sendall(response(b"200 OK", [("Content-Length", "100000")], b"s" * 1000,
                              length=False))
        time.sleep(min(number("seconds", 2), MAX_SILENCE))
    elif path == "/trickle":
        size = number("bytes", 10)
        sock.sendall(response(b"200 OK", [("Content-Length", str(size))], length=False))
        for i in range(min(size, MAX_SILENCE)):
            sock.sendall(b"t")
            time.sleep(1)
    # Long values between short ones, and a coding no client knows.
    elif path == "/set-cookie-among":
        big = b"big=" + b"c" * number("bytes", 5000)
        if query.get("attrs") == "1":
            big += b"; Path=/; Expires=Wed, 21 Oct 2037 07:28:00 GMT; Secure; HttpOnly; SameSite=Lax"
        cookies = [("Set-Cookie", b"a=1"), ("Set-Cookie", b"c=3")]
        cookies.insert(max(0, min(number("at", 1), 2)), ("Set-Cookie", big))
        sock.sendall(response(b"200 OK", cookies, b"ok"))
    elif path == "/gzip-members":
        body = gzip.compress(b"first ") + gzip.compress(b"second")
        sock.sendall(response(b"200 OK", [("Content-Encoding", "gzip")],
                              body + bytes.fromhex(query.get("tail", ""))))
    elif path == "/length":
        sock.sendall(response(b"200 OK", [("Content-Length", query.get("value", ""))], b"hello",
                              length=False))
        time.sleep(min(number("seconds", 2), MAX_SILENCE))
    elif path == "/transfer-coded":
        sock.sendall(transfer_coded(query)[0])
    elif path == "/unknown-coding":
        sock.sendall(response(b"200 OK", [("Content-Encoding", "x-unknown")], b"not really coded"))
    else:
        sock.sendall(response(b"404 Not Found", body=b"not found"))


# Routes that keep their connection open (see the docstring).

SERVED, SPOILT = "served", "spoilt"


def kept_response(status, headers=(), body=b""):
    """A response with Content-Length and no "Connection: close"."""
    head = [b"HTTP/1.1 " + status]
    head += [name.encode() + b": " + value.encode() for name, value in headers]
    head.append(b"Content-Length: %d" % len(body))
    return b"\r\n".join(head) + b"\r\n\r\n" + body


SEEN = {}  # /keep/drop-kept requests by id
SEEN_LOCK = threading.Lock()


def read_body(head, sock):
    """Reads the rest of the body whose Content-Length head gives (head holds its start)."""
    length = 0
    for line in head.split(b"\r\n\r\n", 1)[0].split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip() or b"0")
    body = head.split(b"\r\n\r\n", 1)[1] if b"\r\n\r\n" in head else b""
    while len(body) < length:
        chunk = sock.recv(65536)
        if not chunk:
            break
        body += chunk


def keep_route(path, query, sock, head=b"", first=True):
    """Answers a /keep/ route; SERVED or SPOILT for the connection, None to close it now.
    first: the request is the first on its connection."""
    if path == "/keep/drop-kept":
        read_body(head, sock)
        with SEEN_LOCK:
            SEEN[query.get("id", "")] = seen = SEEN.get(query.get("id", ""), 0) + 1
        if not first:
            return None
        sock.sendall(kept_response(b"200 OK", body=b"seen=%d" % seen))
        return SERVED
    if path == "/keep/seen":
        with SEEN_LOCK:
            seen = SEEN.get(query.get("id", ""), 0)
        sock.sendall(kept_response(b"200 OK", body=b"seen=%d" % seen))
        return SERVED
    if path == "/keep/ok":
        sock.sendall(kept_response(b"200 OK", body=b"kept"))
        return SERVED
    if path == "/keep/stray-408":
        sock.sendall(kept_response(b"200 OK", body=b"first"))
        time.sleep(0.1)
        sock.sendall(b"HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\n"
                     b"Connection: close\r\n\r\n")
        return None
    if path == "/keep/stray-cookie":
        sock.sendall(kept_response(b"200 OK", body=b"first"))
        time.sleep(0.1)
        sock.sendall(kept_response(b"200 OK", [("Set-Cookie", "stray=1")], b"stray"))
        return SPOILT
    if path == "/keep/content-length":
        if "values" in query:
            numbers = query["values"].split(",")
            fields = [("Content-Length", ", ".join(numbers))]
        else:
            numbers = query.get("lines", "5").split(",")
            fields = [("Content-Length", n) for n in numbers]
        head = b"".join(b"%s: %s\r\n" % (n.encode(), v.encode()) for n, v in fields)
        sock.sendall(b"HTTP/1.1 200 OK\r\n" + head + b"\r\nhello")
        return SERVED if len(set(int(n) for n in numbers)) == 1 else SPOILT
    if path == "/keep/transfer-coded":
        answer, framed = transfer_coded(query, keep=True)
        sock.sendall(answer)
        return SPOILT if framed else None
    if path == "/keep/switching":
        sock.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: other\r\n"
                     b"Connection: Upgrade\r\n\r\n\x00\x01other protocol bytes")
        return SPOILT
    sock.sendall(response(b"404 Not Found", body=b"not found"))
    return None


def serve_connection(head, sock):
    """Answers the request in head, and the next ones while a /keep/ route keeps the
    connection."""
    first = True
    while head:
        parts = head.split(b"\r\n", 1)[0].split(b" ")
        target = urlsplit(parts[1].decode("latin-1") if len(parts) == 3 else "/")
        query = {k: v[0] for k, v in parse_qs(target.query).items()}
        if not target.path.startswith("/keep/"):
            route(target.path, query, head, sock)
            return
        kept = keep_route(target.path, query, sock, head, first)
        first = False
        if kept is None:
            return
        sock.settimeout(KEPT_SECONDS)
        try:
            head = read_head(sock)
        except socket.timeout:
            return
        if head and kept == SPOILT:
            sock.sendall(response(b"200 OK", body=b"reused a spoilt connection"))
            return


def read_head(sock):
    head = b""
    while b"\r\n\r\n" not in head and len(head) < MAX_HEAD:
        chunk = sock.recv(4096)
        if not chunk:
            break
        head += chunk
    return head


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        sock = self.request
        sock.settimeout(MAX_SILENCE + 10)
        try:
            if self.server.tls_context is not None:
                sock = self.server.tls_context.wrap_socket(sock, server_side=True)
            head = read_head(sock)
            if self.server.tls_context is not None and not self.server.routes:
                sock.sendall(response(b"200 OK", body=b"tls ok"))
                return
            serve_connection(head, sock)
        except (OSError, ssl.SSLError):
            pass  # the client went away or refused the handshake: that is what is tested
        finally:
            try:
                sock.shutdown(socket.SHUT_WR)
                sock.close()
            except OSError:
                pass


class Listener(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    block_on_close = False

    def __init__(self, tls_context=None, routes=False):
        self.tls_context = tls_context
        self.routes = routes or tls_context is None  # the routes, or only "tls ok"
        super().__init__(("127.0.0.1", 0), Handler)

    def handle_error(self, request, client_address):
        pass


def make_expired_cert(tls_dir):
    """DIR/expired.pem and .key: from the test CA, for localhost, valid only in January 2020."""
    if os.path.exists(os.path.join(tls_dir, "expired.pem")):
        return
    work = os.path.join(tls_dir, ".expired.%d" % os.getpid())
    os.makedirs(work)
    with open(os.path.join(work, "ca.cnf"), "w") as f:
        f.write("[ca]\ndefault_ca = old\n[old]\ndatabase = index.txt\nnew_certs_dir = .\n"
                "serial = serial\ndefault_md = sha256\npolicy = any\nunique_subject = no\n"
                "[any]\ncommonName = supplied\n[leaf]\nbasicConstraints = critical,CA:FALSE\n"
                "keyUsage = critical,digitalSignature\nextendedKeyUsage = serverAuth\n"
                "subjectAltName = DNS:localhost,IP:127.0.0.1\n")
    open(os.path.join(work, "index.txt"), "w").close()
    with open(os.path.join(work, "serial"), "w") as f:
        f.write("01\n")
    run = lambda *args: subprocess.run(args, cwd=work, check=True, capture_output=True)  # noqa
    run("openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:prime256v1",
        "-out", "expired.key")
    run("openssl", "req", "-new", "-key", "expired.key", "-subj", "/CN=localhost",
        "-out", "expired.csr")
    run("openssl", "ca", "-batch", "-config", "ca.cnf", "-extensions", "leaf",
        "-cert", os.path.join(tls_dir, "ca.pem"), "-keyfile", os.path.join(tls_dir, "ca.key"),
        "-startdate", "20200101000000Z", "-enddate", "20200201000000Z", "-notext",
        "-in", "expired.csr", "-out", "expired.pem")
    for name in ("expired.key", "expired.pem"):
        os.replace(os.path.join(work, name), os.path.join(tls_dir, name))
    subprocess.run(["rm", "-rf", work], check=False)


def tls_context(tls_dir, cert, lowest, highest):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    if lowest < ssl.TLSVersion.TLSv1_2:
        ctx.set_ciphers("DEFAULT:@SECLEVEL=0")  # OpenSSL refuses TLS 1.0 and 1.1 otherwise
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        ctx.minimum_version = lowest
        ctx.maximum_version = highest
    ctx.load_cert_chain(os.path.join(tls_dir, cert + ".pem"),
                        os.path.join(tls_dir, cert + ".key"))
    return ctx


def main():
    args = sys.argv[1:]
    if len(args) < 4 or args[0] != "--tls-dir" or args[2] != "--":
        sys.exit("usage: hostile_server.py --tls-dir DIR -- COMMAND [ARG...]")
    tls_dir, command = os.path.abspath(args[1]), args[3:]
    subprocess.run(["bash", os.path.join(HERE, "make_certs.sh"), tls_dir], check=True)
    make_expired_cert(tls_dir)

    V = ssl.TLSVersion
    listeners = {
        "VH_HOSTILE_PORT": Listener(),
        "VH_HOSTILE_EXPIRED_PORT": Listener(tls_context(tls_dir, "expired", V.TLSv1_2, V.TLSv1_3)),
        "VH_HOSTILE_TLS_OLD_PORT": Listener(tls_context(tls_dir, "server", V.TLSv1, V.TLSv1_1)),
        "VH_HOSTILE_TLS13_PORT": Listener(tls_context(tls_dir, "server", V.TLSv1_3, V.TLSv1_3)),
        "VH_HOSTILE_WRONGHOST_PORT":
            Listener(tls_context(tls_dir, "wronghost", V.TLSv1_2, V.TLSv1_3)),
        "VH_HOSTILE_UNTRUSTED_PORT":
            Listener(tls_context(tls_dir, "selfsigned", V.TLSv1_2, V.TLSv1_3)),
    }
    refused = socket.socket(socket.AF_INET, socket.SOCK_STREAM)  # bound, never listening
    refused.bind(("127.0.0.1", 0))
    kept = [Listener() for _ in range(KEPT_LISTENERS)]
    good_tls = tls_context(tls_dir, "server", V.TLSv1_2, V.TLSv1_3)
    kept_tls = [Listener(good_tls, routes=True) for _ in range(KEPT_LISTENERS)]
    for listener in list(listeners.values()) + kept + kept_tls:
        threading.Thread(target=listener.serve_forever, args=(0.1,), daemon=True).start()
    threading.Thread(target=gzip_bomb, daemon=True).start()

    env = {k: v for k, v in os.environ.items() if k.lower() not in PROXY_VARS}
    env.update({name: str(l.server_address[1]) for name, l in listeners.items()})
    env["VH_HOSTILE_REFUSED_PORT"] = str(refused.getsockname()[1])
    env["VH_HOSTILE_KEPT_PORTS"] = ",".join(str(l.server_address[1]) for l in kept)
    env["VH_HOSTILE_KEPT_TLS_PORTS"] = ",".join(str(l.server_address[1]) for l in kept_tls)
    env["SSL_CERT_FILE"] = env["VH_CA_FILE"] = os.path.join(tls_dir, "ca.pem")
    child = subprocess.Popen(command, env=env)
    signal.signal(signal.SIGTERM, lambda *_: child.terminate())
    code = child.wait()
    for listener in list(listeners.values()) + kept + kept_tls:
        listener.shutdown()
        listener.server_close()
    refused.close()
    sys.exit(code if code >= 0 else 128 - code)


if __name__ == "__main__":
    main()
