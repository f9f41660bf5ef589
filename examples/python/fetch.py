#!/usr/bin/env python3
"""fetch.py: a small command-line fetch on VelmoranthHttp, through velmoranth.py beside it.

    fetch.py [-X GET|POST] [-d BODY] [-c COOKIES] [-A AGENT] [-o OUT] [--body-size N]
             [--library PATH] URL

Sends one request on a fresh session and prints the status, the Location of a redirect, the
session's cookies afterwards and the body (to stdout, or to the file OUT). -d implies POST.
A failed request prints the library's result code and error text and exits with 1.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velmoranth  # noqa: E402


def main(argv=None):
    parser = argparse.ArgumentParser(prog="fetch.py", description="Fetch one URL.")
    parser.add_argument("url")
    parser.add_argument("-X", dest="method", choices=("GET", "POST"))
    parser.add_argument("-d", dest="data", help="request body (implies POST)")
    parser.add_argument("-c", dest="cookies", help='cookies to send, "a=1; b=2"')
    parser.add_argument("-A", dest="agent", help="User-Agent")
    parser.add_argument("-o", dest="out", help="write the body to this file")
    parser.add_argument("--body-size", type=int, default=velmoranth.DEFAULT_BODY_SIZE,
                        help="body buffer in bytes; at most N - 1 body bytes are kept "
                             "(default %(default)s)")
    parser.add_argument("--library", help="path to the VelmoranthHttp library")
    args = parser.parse_args(argv)
    method = args.method or ("POST" if args.data is not None else "GET")

    try:
        with velmoranth.Session(args.library, body_size=args.body_size,
                                user_agent=args.agent, cookies=args.cookies) as session:
            if method == "POST":
                response = session.post(args.url, args.data or b"")
            else:
                response = session.get(args.url)
            cookies = session.cookies
    except velmoranth.RequestError as e:
        print("fetch.py: request failed with %d (%s): %s" % (e.code, e.name, e.message),
              file=sys.stderr)
        return 1
    except (velmoranth.Error, OSError, ValueError) as e:
        print("fetch.py: %s" % e, file=sys.stderr)
        return 2

    cut = " (buffer full)" if response.buffer_full else ""
    print("status: %d" % response.status)
    if response.location:
        print("location: %s" % response.location)
    if cookies:
        print("cookies: %s" % cookies)
    sys.stdout.flush()
    if args.out:
        with open(args.out, "wb") as f:
            f.write(response.body)
        print("body: %d bytes%s written to %s" % (len(response.body), cut, args.out))
    else:
        print("body: %d bytes%s" % (len(response.body), cut))
        sys.stdout.flush()
        sys.stdout.buffer.write(response.body)
        if response.body and not response.body.endswith(b"\n"):
            sys.stdout.buffer.write(b"\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
