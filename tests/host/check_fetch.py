#!/usr/bin/env python3
"""Runs the example host program (examples/fetch) against the test server and checks what it
prints and how it exits: the README's usage must keep working.

Usage (beside the server): run_with_server.py --tls-dir DIR -- check_fetch.py FETCH
"""

import os
import subprocess
import sys
import tempfile

FETCH = sys.argv[1]
HTTP = "http://localhost:%s" % os.environ["VH_HTTP_PORT"]
HTTPS = "https://localhost:%s" % os.environ["VH_HTTPS_PORT"]
REFUSED = "http://localhost:%s" % os.environ["VH_REFUSED_PORT"]
failures = []


def fetch(*args, locale=None):
    env = os.environ if locale is None else dict(os.environ, LC_ALL=locale)
    done = subprocess.run([FETCH] + list(args), capture_output=True, timeout=120, env=env)
    return done.returncode, done.stdout, done.stderr


def check(what, condition, detail=b""):
    if not condition:
        failures.append(what)
        print("FAILED: %s\n%s" % (what, detail.decode("utf-8", "replace")))


def main():
    # A login POST answered with a cookie and a redirect.
    code, out, err = fetch("-d", "user=ann&pw=x",
                           HTTP + "/setcookie?v=sid%3Dabc%3B%20Path%3D%2F&code=302"
                                  "&location=%2Fecho%3Fpage%3Daccount")
    check("login exits 0", code == 0, err)
    check("login prints status, location and cookies",
          b"status: 302\n" in out and b"location: /echo?page=account\n" in out
          and b"cookies: sid=abc\n" in out, out)

    # Cookies, agent and body as the server saw them.
    code, out, err = fetch("-c", "sid=abc", "-A", "Fetch/1.0", "-d", "a=1&b=2", HTTP + "/echo")
    check("echo exits 0", code == 0, err)
    for piece in (b"status: 200\n", b"POST /echo HTTP/1.1\r\n", b"Cookie: sid=abc\r\n",
                  b"User-Agent: Fetch/1.0\r\n",
                  b"Content-Type: application/x-www-form-urlencoded\r\n", b"\r\n\r\na=1&b=2"):
        check("echo shows %r" % piece, piece in out, out)

    with tempfile.TemporaryDirectory() as tmp:
        # A body from a file, binary, and the response into a file; GET forced with -X.
        data = os.path.join(tmp, "data.bin")
        with open(data, "wb") as f:
            f.write(bytes(range(256)))
        saved = os.path.join(tmp, "out.bin")
        code, out, err = fetch("--data-file", data, "-o", saved, HTTP + "/echo")
        check("data file exits 0", code == 0, err)
        with open(saved, "rb") as f:
            check("data file sent whole", f.read().endswith(b"\r\n\r\n" + bytes(range(256))))

        code, out, err = fetch("-X", "GET", "-o", saved, HTTPS + "/gzip?size=5000&text=1")
        check("gzip over TLS exits 0", code == 0, err)
        line = b"The quick brown fox jumps over the lazy dog.\n"
        with open(saved, "rb") as f:
            check("gzip page decoded", f.read() == (line * 200)[:5000])
        check("gzip page size printed", b"body: 5000 bytes written to" in out, out)

    # A refused port: the error text and exit code 1.
    code, out, err = fetch(REFUSED + "/")
    check("refused exits 1", code == 1, err)
    check("refused prints the error text",
          b"request failed with -4: WinHTTP error: 12029 (0x00002EFD)" in err, err)

    code, out, err = fetch("ftp://localhost/")
    check("bad URL exits 1", code == 1 and b"request failed with -1" in err, err)
    code, out, err = fetch("-X", "PUT", HTTP + "/echo")
    check("unknown method is a usage error", code == 2, err)

    # Text arguments that are not ASCII: converted in the locale's encoding where it can, read
    # as UTF-8 where it cannot (the C locale); either way the same request goes out.
    for locale in ("C", "C.UTF-8"):
        code, out, err = fetch("-c", "name=Zoë", "-A", "Fetch/ü 🙂", HTTP + "/echo?q=ü&e=🙂",
                               locale=locale)
        check("%s: non-ASCII arguments exit 0" % locale, code == 0, err)
        for piece in (b"GET /echo?q=%C3%BC&e=%F0%9F%99%82 HTTP/1.1\r\n",
                      "Cookie: name=Zoë\r\n".encode(), "User-Agent: Fetch/ü 🙂\r\n".encode(),
                      "cookies: name=Zoë\n".encode()):
            check("%s: non-ASCII arguments give %r" % (locale, piece), piece in out, out)

    # Bytes that are neither ASCII nor UTF-8 under the C locale: refused before anything is
    # sent, naming the argument without showing it (a cookie may be a secret).
    for what, bad in ((b"latin-1", b"\xfc"), (b"overlong", b"\xc0\xaf"),
                      (b"surrogate", b"\xed\xa0\x80"), (b"past U+10FFFF", b"\xf4\x90\x80\x80"),
                      (b"cut short", b"\xe2\x82")):
        code, out, err = fetch(HTTP.encode() + b"/echo?q=" + bad, locale="C")
        check("URL %s: usage error" % what.decode(), code == 2 and b"the URL" in err, err)
        code, out, err = fetch(b"-c", b"sid=s3cret" + bad, HTTP + "/echo", locale="C")
        check("cookies %s: usage error, text not shown" % what.decode(),
              code == 2 and b"the cookies" in err and b"s3cret" not in err, err)

    print("fetch example: %d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
