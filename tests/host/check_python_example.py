#!/usr/bin/env python3
"""Runs the Python host example (examples/python: velmoranth.py and fetch.py) against the test
server, with the library named by LIBRARY.

Usage (beside the server): run_with_server.py --tls-dir DIR -- check_python_example.py LIBRARY
The folder of LIBRARY must be on LD_LIBRARY_PATH too: the module loads it by its default name.
"""

import ctypes.util
import os
import subprocess
import sys
import threading
import unittest

LIBRARY = sys.argv.pop(1)
TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
EXAMPLES = os.path.join(TESTS, "..", "examples", "python")
sys.path.insert(0, EXAMPLES)
sys.path.insert(0, os.path.join(TESTS, "server"))
import velmoranth  # noqa: E402
from echo_reply import echo_body, header  # noqa: E402

HTTP = "http://localhost:%s" % os.environ["VH_HTTP_PORT"]
HTTPS = "https://localhost:%s" % os.environ["VH_HTTPS_PORT"]
REFUSED = "http://localhost:%s" % os.environ["VH_REFUSED_PORT"]
CANNOT_CONNECT = 12029
CONNECTION_ERROR = 12030


class Loading(unittest.TestCase):
    def test_default_name_and_path_load_the_same_functions(self):
        by_name = velmoranth.load_library()
        by_path = velmoranth.load_library(LIBRARY)
        for lib in (by_name, by_path):
            self.assertEqual(lib.HttpGet.argtypes[0], ctypes.c_int)
        with velmoranth.Session(LIBRARY) as session:
            self.assertEqual(session.get(HTTP + "/status?code=204").status, 204)

    def test_a_wrong_library_is_a_clear_oserror(self):
        with self.assertRaisesRegex(OSError, "cannot load VelmoranthHttp"):
            velmoranth.load_library("/nonexistent/libVelmoranthHttp.so.1")
        libc = ctypes.util.find_library("c")
        with self.assertRaisesRegex(OSError, "is not VelmoranthHttp"):
            velmoranth.load_library(libc)


class Requests(unittest.TestCase):
    def setUp(self):
        self.session = velmoranth.Session()
        self.addCleanup(self.session.close)

    def test_get_sends_the_sessions_cookies_and_agent(self):
        self.session.cookies = "sid=abc; lang=é"
        self.session.user_agent = "PyHost/1.0"
        response = self.session.get(HTTP + "/echo?x=1")
        self.assertEqual(response.status, 200)
        self.assertTrue(response.body.startswith(b"GET /echo?x=1 HTTP/1.1\r\n"), response.body)
        self.assertEqual(header(response.body, "Cookie"), "sid=abc; lang=é")
        self.assertEqual(header(response.body, "User-Agent"), "PyHost/1.0")
        self.assertFalse(response.buffer_full)
        self.assertEqual(response.location, "")

    def test_post_bodies(self):
        rows = [  # data, bytes the server must see
            (b"a=1&b=\x00\xff", b"a=1&b=\x00\xff"),
            ("name=Zoë", "name=Zoë".encode("utf-8")),
            ({"q": "a b&c", "n": 2}, b"q=a+b%26c&n=2"),
            (b"", b""),
        ]
        for data, sent in rows:
            with self.subTest(data=data):
                response = self.session.post(HTTP + "/echo", data)
                self.assertEqual(response.status, 200)
                self.assertTrue(response.body.startswith(b"POST /echo HTTP/1.1\r\n"))
                self.assertEqual(echo_body(response.body), sent)
                self.assertEqual(header(response.body, "Content-Type"),
                                 "application/x-www-form-urlencoded")
        with self.assertRaises(TypeError):
            self.session.post(HTTP + "/echo", 12)

    def test_a_redirect_with_cookies(self):
        response = self.session.get(
            HTTP + "/setcookie?v=sid%3Dxyz%3B%20Path%3D%2F&v=b%3D2&code=302&location=%2Fnext%3Fa%3D1")
        self.assertEqual((response.status, response.location), (302, "/next?a=1"))
        self.assertEqual(self.session.location, "/next?a=1")
        self.assertEqual(self.session.cookies, "sid=xyz; b=2")
        self.assertEqual(self.session.get(HTTP + "/status?code=200").location, "")
        self.assertEqual(self.session.location, "")

    def test_error_statuses_are_responses(self):
        for code in (404, 500):
            with self.subTest(code=code):
                response = self.session.get(HTTP + "/status?code=%d" % code)
                self.assertEqual((response.status, response.body), (code, b"status %d\n" % code))

    def test_https_with_a_gzip_body(self):
        response = self.session.get(HTTPS + "/gzip?size=5000&text=1")
        line = b"The quick brown fox jumps over the lazy dog.\n"
        self.assertEqual(response.status, 200)
        self.assertEqual(response.body, (line * 200)[:5000])


class BodySize(unittest.TestCase):
    def test_the_buffer_holds_size_minus_one_bytes(self):
        body = bytes(i % 251 for i in range(100))
        rows = [  # session body_size, request body_size, body kept, buffer_full
            (velmoranth.DEFAULT_BODY_SIZE, None, body, False),
            (102, None, body, False),
            (101, None, body, True),  # exactly full: reads as possibly cut
            (50, None, body[:49], True),
            (1, None, b"", True),
            (0, None, b"", False),  # no body read at all
            (10, 200, body, False),  # the request's own size wins
            (200, 11, body[:10], True),
        ]
        for session_size, request_size, kept, full in rows:
            with self.subTest(session=session_size, request=request_size):
                with velmoranth.Session(body_size=session_size) as session:
                    response = session.get(HTTP + "/bytes?size=100", body_size=request_size)
                    self.assertEqual(response.status, 200)
                    self.assertEqual(response.body, kept)
                    self.assertEqual(response.buffer_full, full)

    def test_bad_sizes_are_refused_before_any_request(self):
        rows = [(-1, ValueError), (2**31, ValueError), (1.5, TypeError), (True, TypeError),
                ("10", TypeError)]
        with velmoranth.Session() as session:
            for size, error in rows:
                with self.subTest(size=size):
                    with self.assertRaises(error):
                        session.get(HTTP + "/setcookie?v=sent%3D1", body_size=size)
                    with self.assertRaises(error):
                        velmoranth.Session(body_size=size)
            self.assertEqual(session.cookies, "")  # no request went out


class Failures(unittest.TestCase):
    def test_failed_requests_raise_with_the_librarys_codes(self):
        rows = [  # url, result code, platform error
            (REFUSED + "/", velmoranth.ERR_SEND, CANNOT_CONNECT),
            ("ftp://localhost/", velmoranth.ERR_BAD_URL, 0),
            ("no scheme", velmoranth.ERR_BAD_URL, 0),
            (HTTP + "/reset?size=1000&sent=10", velmoranth.ERR_RECEIVE, CONNECTION_ERROR),
        ]
        for url, code, platform_error in rows:
            with self.subTest(url=url), velmoranth.Session() as session:
                with self.assertRaises(velmoranth.RequestError) as caught:
                    session.get(url)
                error = caught.exception
                self.assertEqual((error.code, error.platform_error), (code, platform_error))
                self.assertEqual(error.name, {velmoranth.ERR_SEND: "ERR_SEND",
                                              velmoranth.ERR_BAD_URL: "ERR_BAD_URL",
                                              velmoranth.ERR_RECEIVE: "ERR_RECEIVE"}[code])
                text = "WinHTTP error: %d (0x%08X)" % (platform_error, platform_error)
                self.assertEqual(error.message, text)
                self.assertIn(text, str(error))
                self.assertEqual(session.last_error, platform_error)
                self.assertEqual(session.last_error_message, text)

    def test_texts_the_library_cannot_take(self):
        with velmoranth.Session() as session:
            for call in (lambda: session.get(HTTP + "/\0x"),
                         lambda: setattr(session, "cookies", "a=1\0b=2")):
                with self.assertRaises(ValueError):
                    call()
            with self.assertRaises(TypeError):
                session.get(b"http://localhost/")
            self.assertEqual(session.cookies, "")


class SessionState(unittest.TestCase):
    def test_cookies_set_read_and_cleared(self):
        with velmoranth.Session(cookies="a=1; novalue; b=é") as session:
            self.assertEqual(session.cookies, "a=1; b=é")
            session.cookies = "c=3"
            self.assertEqual(session.cookies, "c=3")
            del session.cookies
            self.assertEqual(session.cookies, "")
            session.cookies = "d=4"
            session.cookies = None
            self.assertEqual(session.cookies, "")
            session.cookies = "e=5"
            session.clear_cookies()
            self.assertEqual(session.cookies, "")

    def test_user_agent(self):
        with velmoranth.Session(user_agent="First/1") as session:
            for bad in ("Evil\r\nX-Injected: 1", "Tab\x7fDel"):
                with self.subTest(agent=bad), self.assertRaises(ValueError):
                    session.user_agent = bad
            self.assertEqual(session.user_agent, "First/1")
            self.assertEqual(header(session.get(HTTP + "/echo").body, "User-Agent"), "First/1")
            session.user_agent = "x" * 300
            self.assertEqual(header(session.get(HTTP + "/echo").body, "User-Agent"), "x" * 255)
            session.user_agent = "Tab\tAgent"
            self.assertEqual(header(session.get(HTTP + "/echo").body, "User-Agent"), "Tab\tAgent")
            session.user_agent = ""
            self.assertIsNone(header(session.get(HTTP + "/echo").body, "User-Agent"))


class Lifecycle(unittest.TestCase):
    def test_a_closed_session_refuses_every_call(self):
        with velmoranth.Session() as session:
            self.assertFalse(session.closed)
        self.assertTrue(session.closed)
        session.close()  # again: nothing
        calls = [lambda: session.get(HTTP + "/echo"), lambda: session.post(HTTP + "/echo"),
                 lambda: session.cookies, lambda: setattr(session, "cookies", "a=1"),
                 session.clear_cookies, lambda: session.location, lambda: session.last_error,
                 lambda: setattr(session, "user_agent", "x")]
        for call in calls:
            with self.assertRaises(velmoranth.SessionError):
                call()
        with self.assertRaises(velmoranth.SessionError):
            with session:
                pass

    def test_a_closed_sessions_handle_number_is_not_used_again(self):
        first = velmoranth.Session(cookies="first=1")
        first.close()
        with velmoranth.Session(cookies="second=2") as second:  # gets the freed handle number
            with self.assertRaises(velmoranth.SessionError):
                first.cookies = "stolen=1"
            with self.assertRaises(velmoranth.SessionError):
                first.clear_cookies()
            self.assertEqual(second.cookies, "second=2")

    def test_the_33rd_session_raises(self):
        sessions = []
        try:
            for _ in range(32):
                sessions.append(velmoranth.Session())
            with self.assertRaises(velmoranth.SessionError):
                velmoranth.Session()
        finally:
            for session in sessions:
                session.close()
        with velmoranth.Session() as session:  # the slots came back
            self.assertFalse(session.closed)

    def test_sessions_on_threads_keep_their_own_cookies(self):
        results = {}

        def run(name):
            with velmoranth.Session(cookies="who=%s" % name) as session:
                for _ in range(20):
                    body = session.get(HTTP + "/echo").body
                    if header(body, "Cookie") != "who=%s" % name:
                        results[name] = body
                        return
                results[name] = "ok"

        threads = [threading.Thread(target=run, args=("t%d" % i,)) for i in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(results, {"t%d" % i: "ok" for i in range(4)})


class FetchCommand(unittest.TestCase):
    def fetch(self, *args):
        done = subprocess.run([sys.executable, os.path.join(EXAMPLES, "fetch.py"),
                               "--library", LIBRARY] + list(args),
                              capture_output=True, timeout=120)
        return done.returncode, done.stdout, done.stderr

    def test_a_login_post(self):
        code, out, err = self.fetch(
            "-c", "pre=0", "-A", "Fetch/2", "-d", "user=ann",
            HTTP + "/setcookie?v=sid%3Dabc&code=302&location=%2Faccount")
        self.assertEqual(code, 0, err)
        self.assertEqual(out, b"status: 302\nlocation: /account\ncookies: pre=0; sid=abc\n"
                              b"body: 6 bytes\nset 2\n")

    def test_body_size_and_output_file(self):
        out_file = os.path.join(os.environ.get("TMPDIR", "/tmp"), "vh_fetch_py_%d" % os.getpid())
        self.addCleanup(lambda: os.path.exists(out_file) and os.remove(out_file))
        code, out, err = self.fetch("--body-size", "11", "-o", out_file, HTTP + "/bytes?size=100")
        self.assertEqual(code, 0, err)
        self.assertIn(b"body: 10 bytes (buffer full) written to", out)
        with open(out_file, "rb") as f:
            self.assertEqual(f.read(), bytes(range(10)))

    def test_failures_exit_with_the_error_text(self):
        code, out, err = self.fetch(REFUSED + "/")
        self.assertEqual(code, 1)
        self.assertEqual(err, b"fetch.py: request failed with -4 (ERR_SEND): "
                              b"WinHTTP error: 12029 (0x00002EFD)\n")
        code, out, err = self.fetch("--body-size", "-5", HTTP + "/")
        self.assertEqual(code, 2)
        self.assertIn(b"body_size must be", err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
