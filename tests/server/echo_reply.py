"""Reading the body of the test server's /echo route (the request as the server received it:
request line, header lines, a blank line, the request body), for the host checks in Python."""


def header(echo, name):
    """The value of header `name` in an /echo body, or None."""
    for line in echo.split(b"\r\n\r\n", 1)[0].split(b"\r\n")[1:]:
        key, _, value = line.partition(b":")
        if key.lower() == name.lower().encode():
            return value.strip().decode("utf-8")
    return None


def echo_body(echo):
    """The request body within an /echo body."""
    return echo.split(b"\r\n\r\n", 1)[1]
