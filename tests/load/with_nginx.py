#!/usr/bin/env python3
"""Runs a command beside a freshly started nginx (the soak server), then stops nginx.

Usage: python3 with_nginx.py --run-dir DIR --tls-dir TLS -- COMMAND [ARG...]

nginx serves the /bytes/N files (bytes i % 251) from its config nginx.conf.in beside this file;
the command gets VH_HTTP_PORT, VH_HTTPS_PORT and SSL_CERT_FILE. See
tests/server/nginx_runner.py for the rest.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "server"))
from nginx_runner import run_beside_nginx  # noqa: E402

SIZES = (1, 1000, 4096, 20000, 65536)  # the sizes vh_load asks for


def write_bodies(www):
    folder = os.path.join(www, "bytes")
    os.makedirs(folder, exist_ok=True)
    for size in SIZES:
        with open(os.path.join(folder, str(size)), "wb") as f:
            f.write(bytes(i % 251 for i in range(size)))


if __name__ == "__main__":
    run_beside_nginx(sys.argv[1:], "with_nginx.py", os.path.join(HERE, "nginx.conf.in"),
                     write_bodies, ("VH_HTTP_PORT", "VH_HTTPS_PORT"))
