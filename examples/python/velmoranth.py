"""VelmoranthHttp from Python: a small ctypes binding (standard library only).

    import velmoranth

    with velmoranth.Session(body_size=64 * 1024) as session:
        session.cookies = "sid=abc"
        response = session.get("http://localhost:8080/account")
        print(response.status, response.body[:80], session.cookies)

The library is loaded from `libVelmoranthHttp.so.1` (or `libVelmoranthHttp.so`) on Linux and
`VelmoranthHttp.dll` on Windows, found the way the system finds shared libraries
(LD_LIBRARY_PATH and the ld.so cache on Linux; the DLL search order on Windows, where
`os.add_dll_directory` adds a folder), unless a path is given.

Response bodies are read into a buffer of `body_size` bytes that this module allocates for each
request (see `Session`): the library keeps at most `body_size - 1` bytes of a body and drops the
rest. Requests block the calling thread; the library releases the GIL meanwhile, so sessions may
run on several threads at once, but one session must not be used by two threads at a time.

A request that fails raises `RequestError`, which carries the library's result code
(`ERR_BAD_URL` ... `ERR_BAD_HANDLE`) and the platform's error number from the session's last
error. Any HTTP status, 4xx and 5xx included, is a normal `Response`.
"""

import ctypes
import os
import sys
import threading
from urllib.parse import urlencode

__all__ = [
    "DEFAULT_BODY_SIZE", "ERR_BAD_URL", "ERR_CONNECT", "ERR_OPEN_REQUEST", "ERR_SEND",
    "ERR_RECEIVE", "ERR_BAD_HANDLE", "Error", "RequestError", "SessionError", "Response",
    "Session", "load_library",
]

# The library's negative results of HttpGet and HttpPost (they never change).
ERR_BAD_URL = -1  # the URL is not an absolute http or https URL the library can send
ERR_CONNECT = -2  # the platform refused a connection handle (a refused port is ERR_SEND)
ERR_OPEN_REQUEST = -3  # no request could be opened
ERR_SEND = -4  # sending failed
ERR_RECEIVE = -5  # no response arrived, or its body broke off
ERR_BAD_HANDLE = -99  # the handle names no open session

_ERROR_NAMES = {
    ERR_BAD_URL: "ERR_BAD_URL",
    ERR_CONNECT: "ERR_CONNECT",
    ERR_OPEN_REQUEST: "ERR_OPEN_REQUEST",
    ERR_SEND: "ERR_SEND",
    ERR_RECEIVE: "ERR_RECEIVE",
    ERR_BAD_HANDLE: "ERR_BAD_HANDLE",
}

DEFAULT_BODY_SIZE = 1024 * 1024  # buffer for a response body unless the caller says otherwise
_MAX_BODY_SIZE = 2**31 - 1  # the library takes the buffer size as a C int
_MAX_USER_AGENT = 255  # the library uses at most this many characters of an agent


class Error(Exception):
    """Base class of the errors this module raises."""


class SessionError(Error):
    """No session could be opened, or the session is closed."""


class RequestError(Error):
    """A request failed.

    code:           the library's result code (ERR_BAD_URL, ERR_SEND, ...)
    name:           that code's name, e.g. "ERR_SEND"
    platform_error: the session's last error number after the request (WinHTTP's numbering:
                    12029 cannot connect, 12002 timeout, ...), 0 when the failure had none
    message:        the library's text for it, "WinHTTP error: <n> (0x<n in hex>)"
    """

    def __init__(self, code, platform_error, message):
        self.code = code
        self.name = _ERROR_NAMES.get(code, "result %d" % code)
        self.platform_error = platform_error
        self.message = message
        super().__init__("%s (%d): %s" % (self.name, code, message))


class Response:
    """The outcome of a request that got a response.

    status:      the HTTP status code (any, 4xx and 5xx included), 0 when it was unreadable
    body:        the body bytes, decoded from gzip or deflate; at most body_size - 1 of them
    buffer_full: True when the body filled the buffer, so a longer body was cut there (a body
                 of exactly body_size - 1 bytes reads as full too)
    location:    the Location of a 3xx response, "" otherwise
    """

    __slots__ = ("status", "body", "buffer_full", "location")

    def __init__(self, status, body, buffer_full, location):
        self.status = status
        self.body = body
        self.buffer_full = buffer_full
        self.location = location

    def __repr__(self):
        return "<Response %d, %d bytes%s>" % (
            self.status, len(self.body), " (buffer full)" if self.buffer_full else "")


_libraries = {}
_libraries_lock = threading.Lock()


def _default_names():
    if sys.platform == "win32":
        return ["VelmoranthHttp.dll"]
    return ["libVelmoranthHttp.so.1", "libVelmoranthHttp.so"]


def _declare(lib):
    c_int, c_wchar_p, c_char_p = ctypes.c_int, ctypes.c_wchar_p, ctypes.c_char_p
    p_int, p_char = ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_char)
    for name, restype, argtypes in (
        ("HttpInit", c_int, []),
        ("HttpClose", None, [c_int]),
        ("HttpSetUserAgent", None, [c_int, c_wchar_p]),
        ("HttpGet", c_int, [c_int, c_wchar_p, p_char, p_int]),
        ("HttpPost", c_int, [c_int, c_wchar_p, c_char_p, c_int, p_char, p_int]),
        ("HttpSetCookies", None, [c_int, c_wchar_p]),
        ("HttpGetCookies", None, [c_int, p_char, p_int]),
        ("HttpClearCookies", None, [c_int]),
        ("HttpGetLocation", None, [c_int, p_char, p_int]),
        ("HttpGetLastError", c_int, [c_int, p_char, p_int]),
    ):
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib


def load_library(path=None):
    """Loads the library once per path and returns it (a ctypes.CDLL).

    path: the library's file, or None for the default names (libVelmoranthHttp.so.1, then
    libVelmoranthHttp.so on Linux; VelmoranthHttp.dll on Windows). Raises OSError when the
    library cannot be loaded or lacks one of the ten functions.
    """
    names = [os.fspath(path)] if path is not None else _default_names()
    with _libraries_lock:
        key = names[0] if path is not None else None
        if key in _libraries:
            return _libraries[key]
        failures = []
        for name in names:
            try:
                lib = ctypes.CDLL(name)
            except OSError as e:
                failures.append(str(e))
                continue
            try:
                _libraries[key] = _declare(lib)
            except AttributeError as e:
                raise OSError("%s is not VelmoranthHttp: %s" % (name, e)) from None
            return _libraries[key]
        raise OSError("cannot load VelmoranthHttp (%s)" % "; ".join(failures))


def _wide(what, text):
    """Checks a text going to the library: a str without zero characters."""
    if not isinstance(text, str):
        raise TypeError("%s must be a str, not %s" % (what, type(text).__name__))
    if "\0" in text:
        raise ValueError("%s holds a zero character" % what)
    return text


def _body_bytes(data):
    if data is None:
        return b""
    if isinstance(data, str):
        return data.encode("utf-8")
    if isinstance(data, (bytes, bytearray, memoryview)):
        return bytes(data)
    if hasattr(data, "items"):
        return urlencode(list(data.items())).encode("ascii")
    raise TypeError("data must be bytes, str or a mapping, not %s" % type(data).__name__)


def _check_body_size(body_size):
    if isinstance(body_size, bool) or not isinstance(body_size, int):
        raise TypeError("body_size must be an int")
    if not 0 <= body_size <= _MAX_BODY_SIZE:
        raise ValueError("body_size must be 0 to %d, not %d" % (_MAX_BODY_SIZE, body_size))
    return body_size


class Session:
    """One library session: its own cookies, User-Agent, redirect target and last error.

    Session(library=None, body_size=DEFAULT_BODY_SIZE, user_agent=None, cookies=None)

    library:    a path to the library, or None to load it by its default name (load_library)
    body_size:  the default size in bytes of the buffer a response body is read into, 0 to
                2**31 - 1. The library stores at most body_size - 1 body bytes (it ends them with
                a zero byte) and drops the rest of a longer body; Response.buffer_full tells.
                0 reads no body at all. Each request allocates a buffer of this size, so choose
                what the largest body you want needs (1 MiB by default). get() and post() take
                a body_size of their own for one request.
    user_agent: the User-Agent to send (see the user_agent property); None keeps the library's
                default desktop-browser agent
    cookies:    cookie text to start with, "name=value; name2=value2"

    Use it as a context manager, or call close(); a closed session raises SessionError. Up to
    32 sessions can be open at once in a process; Session() raises SessionError beyond that.
    """

    def __init__(self, library=None, body_size=DEFAULT_BODY_SIZE, user_agent=None, cookies=None):
        self.body_size = _check_body_size(body_size)
        self._lib = load_library(library)
        self._handle = 0
        self._user_agent = None
        handle = self._lib.HttpInit()
        if handle <= 0:
            raise SessionError("no session could be opened (32 are open, or the platform failed)")
        self._handle = handle
        try:
            if user_agent is not None:
                self.user_agent = user_agent
            if cookies is not None:
                self.cookies = cookies
        except BaseException:
            self.close()
            raise

    # Opening and closing.

    def close(self):
        """Closes the session; closing again does nothing."""
        handle, self._handle = self._handle, 0
        if handle > 0:
            self._lib.HttpClose(handle)

    @property
    def closed(self):
        return self._handle <= 0

    def __enter__(self):
        self._live()
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        try:
            self.close()
        except Exception:  # at interpreter exit ctypes may be gone already
            pass

    def _live(self):
        # A closed handle's number goes to the next session opened: never pass it on again.
        if self._handle <= 0:
            raise SessionError("the session is closed")
        return self._handle

    # Requests.

    def get(self, url, body_size=None):
        """Sends a GET request for url (absolute http:// or https://) and returns a Response.

        Redirects are not followed. The session's cookies go out with the request and the
        response's Set-Cookie values are merged into them. body_size overrides the session's
        for this request. Raises RequestError when no response arrived or its body broke off.
        """
        return self._request(url, None, body_size)

    def post(self, url, data=b"", body_size=None):
        """Sends a POST request with data as application/x-www-form-urlencoded; as get().

        data: bytes as they are, a str in UTF-8, or a mapping form-encoded (urlencode).
        """
        return self._request(url, _body_bytes(data), body_size)

    def _request(self, url, data, body_size):
        handle = self._live()
        url = _wide("url", url)
        size = self.body_size if body_size is None else _check_body_size(body_size)
        buffer = ctypes.create_string_buffer(size) if size > 0 else None
        length = ctypes.c_int(size)
        if data is None:
            status = self._lib.HttpGet(handle, url, buffer, ctypes.byref(length))
        else:
            if len(data) > _MAX_BODY_SIZE:
                raise ValueError("a request body is at most %d bytes" % _MAX_BODY_SIZE)
            status = self._lib.HttpPost(handle, url, data, len(data), buffer,
                                        ctypes.byref(length))
        if status < 0:
            raise RequestError(status, self.last_error, self.last_error_message)
        stored = length.value if buffer is not None else 0
        body = buffer.raw[:stored] if buffer is not None else b""
        return Response(status, body, size > 0 and stored == size - 1, self.location)

    # Session state.

    @property
    def user_agent(self):
        """The User-Agent of later requests, as last set here (None: the library's default).

        At most the first 255 characters are used; "" sends no User-Agent line. A control
        character other than tab raises ValueError and changes nothing.
        """
        return self._user_agent

    @user_agent.setter
    def user_agent(self, agent):
        agent = _wide("user_agent", agent)
        if any(ord(c) < 0x20 and c != "\t" or ord(c) == 0x7F for c in agent):
            raise ValueError("user_agent holds a control character")
        self._lib.HttpSetUserAgent(self._live(), agent)
        self._user_agent = agent[:_MAX_USER_AGENT]

    @property
    def cookies(self):
        """The session's cookies as "name=value; name2=value2" ("" for none). Assigning a text
        replaces them (pieces without "=" are skipped); assigning None or deleting empties them."""
        return self._copy_out(self._lib.HttpGetCookies)

    @cookies.setter
    def cookies(self, text):
        if text is None:
            self._lib.HttpClearCookies(self._live())
        else:
            self._lib.HttpSetCookies(self._live(), _wide("cookies", text))

    @cookies.deleter
    def cookies(self):
        self._lib.HttpClearCookies(self._live())

    def clear_cookies(self):
        """Empties the session's cookie list."""
        self._lib.HttpClearCookies(self._live())

    @property
    def location(self):
        """The Location of the last response when its status was 3xx, else ""."""
        return self._copy_out(self._lib.HttpGetLocation)

    @property
    def last_error(self):
        """The platform's error number of the session's last failed send or receive, 0 when
        there was none (WinHTTP's numbering on both systems: 12029 cannot connect, ...)."""
        message = self.last_error_message
        return int(message.split(":", 1)[1].split()[0])

    @property
    def last_error_message(self):
        """The library's text for last_error: "WinHTTP error: <n> (0x<n in hex>)"."""
        handle = self._live()
        size = self._lib.HttpGetLastError(handle, None, None)  # with its zero byte
        buffer = ctypes.create_string_buffer(size)
        length = ctypes.c_int(size)
        count = self._lib.HttpGetLastError(handle, buffer, ctypes.byref(length))
        return buffer.raw[:count].decode("ascii")

    def _copy_out(self, function):
        # Asks for the size, then copies with room for the zero byte.
        handle = self._live()
        length = ctypes.c_int(0)
        function(handle, None, ctypes.byref(length))
        while length.value > 0:
            capacity = length.value + 1
            buffer = ctypes.create_string_buffer(capacity)
            length.value = capacity
            function(handle, buffer, ctypes.byref(length))
            if length.value < capacity:
                return buffer.raw[:length.value].decode("utf-8", "replace")
        return ""
