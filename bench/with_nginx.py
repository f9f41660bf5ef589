#!/usr/bin/env python3
"""Runs a command beside a freshly started nginx (the benchmark server), then stops nginx.

Usage: python3 with_nginx.py --run-dir DIR --tls-dir TLS -- COMMAND [ARG...]

nginx serves the body files /1k, /64k and /1m and sets 32 cookies, from its config
nginx.conf.in beside this file; the command gets VH_BENCH_HTTP_PORT, VH_BENCH_HTTPS_PORT and
VH_BENCH_CA_FILE (also SSL_CERT_FILE). See tests/server/nginx_runner.py for the rest.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "server"))
from nginx_runner import run_beside_nginx  # noqa: E402

BODIES = {"1k": 1024, "64k": 64 * 1024, "1m": 1024 * 1024}
SET_COOKIES = 32


def write_bodies(www):
    os.makedirs(www, exist_ok=True)
    pattern = bytes(range(32, 127))
    for name, size in BODIES.items():
        data = (pattern * (size // len(pattern) + 1))[:size]
        with open(os.path.join(www, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    cookies = "\n".join(
        f'            add_header Set-Cookie "s{i}=value{i}; Path=/";' for i in range(SET_COOKIES))
    run_beside_nginx(sys.argv[1:], "with_nginx.py", os.path.join(HERE, "nginx.conf.in"),
                     write_bodies, ("VH_BENCH_HTTP_PORT", "VH_BENCH_HTTPS_PORT"),
                     ca_env="VH_BENCH_CA_FILE", substitutions={"@SET_COOKIES@": cookies})
