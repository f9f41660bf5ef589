#!/usr/bin/env python3
"""J: the library, called from Python through ctypes, against requests.Session, both doing
keep-alive GETs of 1 KiB over HTTP in alternating rounds in this one process, with the same
header set (captured from the library's own request first).

Usage: python3 python_peer.py LIBRARY ROUNDS COUNT RESULTS
Runs under bench/with_nginx.py (VH_BENCH_HTTP_PORT). Appends one row to RESULTS.
"""

import ctypes
import os
import socket
import statistics
import sys
import threading
import time

import requests

BODY_SIZE = 1024
BUFFER_SIZE = 64 * 1024


def load(path):
    lib = ctypes.CDLL(path)
    lib.HttpInit.restype = ctypes.c_int
    lib.HttpInit.argtypes = []
    lib.HttpClose.argtypes = [ctypes.c_int]
    lib.HttpGet.restype = ctypes.c_int
    lib.HttpGet.argtypes = [ctypes.c_int, ctypes.c_wchar_p, ctypes.c_char_p,
                            ctypes.POINTER(ctypes.c_int)]
    return lib


def capture_headers(lib):
    """The header lines of the library's GET, as a one-shot listener received them."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    received = {}

    def serve():
        conn, _ = listener.accept()
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = conn.recv(65536)
            if not chunk:
                break
            data += chunk
        received["head"] = data.split(b"\r\n\r\n")[0].decode("latin-1")
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        conn.close()

    server = threading.Thread(target=serve)
    server.start()
    handle = lib.HttpInit()
    buffer = ctypes.create_string_buffer(64)
    length = ctypes.c_int(64)
    lib.HttpGet(handle, f"http://127.0.0.1:{listener.getsockname()[1]}/1k", buffer,
                ctypes.byref(length))
    lib.HttpClose(handle)
    server.join()
    listener.close()
    headers = {}
    for line in received["head"].split("\r\n")[1:]:
        name, _, value = line.partition(":")
        if name.lower() not in ("host", "content-length"):
            headers[name] = value.strip()
    return headers


def timed(run, count):
    start = time.perf_counter()
    run(count)
    return count / (time.perf_counter() - start)


def quartiles(values):
    q = statistics.quantiles(values, n=4, method="inclusive")
    return statistics.median(values), q[0], q[2]


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    path, rounds, count, results = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    url = f"http://127.0.0.1:{os.environ['VH_BENCH_HTTP_PORT']}/1k"
    lib = load(path)

    session = requests.Session()
    session.headers.clear()
    session.headers.update(capture_headers(lib))
    session.trust_env = False
    handle = lib.HttpInit()
    buffer = ctypes.create_string_buffer(BUFFER_SIZE)
    length = ctypes.c_int()

    def library(n):
        for _ in range(n):
            length.value = BUFFER_SIZE
            status = lib.HttpGet(handle, url, buffer, ctypes.byref(length))
            if status != 200 or length.value != BODY_SIZE:
                sys.exit(f"library request failed: {status}, {length.value} bytes")

    def peer(n):
        for _ in range(n):
            response = session.get(url)
            if response.status_code != 200 or len(response.content) != BODY_SIZE:
                sys.exit(f"requests failed: {response.status_code}")

    library(max(1, count // 10))
    peer(max(1, count // 10))
    ours, theirs = [], []
    for r in range(rounds):
        order = (library, peer) if r % 2 == 0 else (peer, library)
        for run in order:
            (ours if run is library else theirs).append(timed(run, count))
    lib.HttpClose(handle)

    ratio = quartiles([a / b for a, b in zip(ours, theirs)])
    row = ["J", "keep-alive GET 1 KiB from Python (ctypes)",
           f"{statistics.median(ours):,.0f} req/s",
           f"requests.Session {statistics.median(theirs):,.0f} req/s",
           f"{ratio[0]:.4f}", f"{ratio[1]:.4f}", f"{ratio[2]:.4f}", ">= 1",
           f"requests {requests.__version__}, Python {sys.version.split()[0]}"]
    print("  " + " | ".join(row))
    with open(results, "a") as f:
        f.write("\t".join(row) + "\n")


if __name__ == "__main__":
    main()
