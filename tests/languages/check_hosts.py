#!/usr/bin/env python3
"""Runs a fetch host of examples/ written in another language (examples/csharp/Fetch.cs,
examples/pascal/fetch.pas) against the test server and checks what it prints:

    status 302                                 (or "result ERR_SEND (-4)")
    cookies name=Zoë; lang=é
    location /next
    last error WinHTTP error: 0 (0x00000000)
    body 6 bytes
    <the body>

Each case is one session of the host: cookies in, one request, the status, body, cookies,
Location and last error out. Non-ASCII text (a two-byte and a four-byte UTF-8 character) goes
through every wide-text parameter and comes back through every copy-out, so a host that
marshals its strings in the wrong width (UTF-16 where wchar_t is UTF-32) fails here.

Usage (beside the server): run_with_server.py -- check_hosts.py COMMAND [ARG...]
"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "server"))
from echo_reply import header  # noqa: E402

HOST = sys.argv[1:]
del sys.argv[1:]
HTTP = "http://localhost:%s" % os.environ["VH_HTTP_PORT"]
REFUSED = "http://localhost:%s" % os.environ["VH_REFUSED_PORT"]
NO_ERROR = "WinHTTP error: 0 (0x00000000)"
COOKIES = "name=Zoë; emoji=😀"  # a two-byte and a four-byte UTF-8 character


def fetch(*args):
    """Runs the host; returns its exit code, the named lines and the body bytes."""
    done = subprocess.run(HOST + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=60)
    head, sep, body = done.stdout.partition(b" bytes\n")
    if not sep:
        raise AssertionError("no body line in %r (stderr %r)" % (done.stdout, done.stderr))
    fields = {}
    for line in head.decode("utf-8").split("\n"):
        for name in ("status", "result", "cookies", "location", "last error", "body"):
            if line.startswith(name + " ") or line == name:
                fields[name] = line[len(name) + 1:]
                break
        else:
            raise AssertionError("unexpected line %r" % line)
    if int(fields["body"]) != len(body):
        raise AssertionError("body %s bytes announced, %d printed" % (fields["body"], len(body)))
    return done.returncode, fields, body


class Fetch(unittest.TestCase):
    def test_cookies_in_and_out_and_the_location_of_a_redirect(self):
        # Set-Cookie name=Zoë2 replaces name in place, lang=é is appended.
        url = (HTTP + "/setcookie?code=302&v=name%3DZo%C3%AB2&v=lang%3D%C3%A9"
               "&location=/n%C3%A4chst%3Fa%3D1")
        code, fields, body = fetch("-c", COOKIES, url)
        self.assertEqual(code, 0)
        self.assertEqual(fields["status"], "302")
        self.assertEqual(fields["cookies"], "name=Zoë2; emoji=😀; lang=é")
        self.assertEqual(fields["location"], "/nächst?a=1")
        self.assertEqual(fields["last error"], NO_ERROR)
        self.assertEqual(body, b"set 3\n")

    def test_the_request_carries_the_url_cookies_and_agent(self):
        code, fields, body = fetch("-c", COOKIES, "-a", "Host/1.0 (ü)", HTTP + "/echo/ü?q=Zoë")
        self.assertEqual(code, 0)
        self.assertEqual(fields["status"], "200")
        self.assertTrue(body.startswith(b"GET /echo/%C3%BC?q=Zo%C3%AB HTTP/1.1\r\n"), body)
        self.assertEqual(header(body, "Cookie"), COOKIES)
        self.assertEqual(header(body, "User-Agent"), "Host/1.0 (ü)")
        self.assertEqual(fields["cookies"], COOKIES)
        self.assertEqual(fields["location"], "")

    def test_post_sends_the_form_as_it_is(self):
        code, fields, body = fetch("-d", "a=1&b=Zoë", HTTP + "/echo")
        self.assertEqual(code, 0)
        self.assertEqual(fields["status"], "200")
        self.assertTrue(body.startswith(b"POST /echo HTTP/1.1\r\n"), body)
        self.assertEqual(header(body, "Content-Type"), "application/x-www-form-urlencoded")
        self.assertTrue(body.endswith(b"\r\n\r\na=1&b=Zo\xc3\xab"), body)

    def test_the_body_buffer_keeps_capacity_minus_one_bytes(self):
        rows = [  # capacity, body size, bytes kept
            (10, 100, 9),
            (1, 100, 0),
            (101, 100, 100),
        ]
        for capacity, size, kept in rows:
            with self.subTest(capacity=capacity, size=size):
                code, fields, body = fetch("-n", str(capacity), HTTP + "/bytes?size=%d" % size)
                self.assertEqual((code, fields["status"]), (0, "200"))
                self.assertEqual(body, bytes(i % 251 for i in range(kept)))

    def test_failures_give_the_result_and_last_error(self):
        rows = [  # url, result line, last error
            (REFUSED + "/", "ERR_SEND (-4)", "WinHTTP error: 12029 (0x00002EFD)"),
            ("ftp://localhost/", "ERR_BAD_URL (-1)", NO_ERROR),
        ]
        for url, result, last_error in rows:
            with self.subTest(url=url):
                code, fields, body = fetch("-c", COOKIES, url)
                self.assertEqual(code, 1)
                self.assertNotIn("status", fields)
                self.assertEqual(fields["result"], result)
                self.assertEqual(fields["last error"], last_error)
                self.assertEqual(fields["cookies"], COOKIES)
                self.assertEqual(body, b"")


if __name__ == "__main__":
    unittest.main(verbosity=2)
