#!/usr/bin/env python3
"""Runs a command beside a freshly started nginx (the benchmark server), then stops nginx.

Usage: python3 with_nginx.py --run-dir DIR --tls-dir TLS -- COMMAND [ARG...]

nginx serves the body files /1k, /64k and /1m and sets 32 cookies, from its config
nginx.conf.in beside this file; the command gets VH_BENCH_HTTP_PORT, VH_BENCH_HTTPS_PORT (a
P-256 server certificate), VH_BENCH_HTTPS_RSA_PORT (an RSA-2048 one, from the same test CA)
and VH_BENCH_CA_FILE (also SSL_CERT_FILE); VH_BENCH_SESSION_LOG names the log of /churn/
requests (server port, query, "r" when the TLS session was resumed). See
tests/server/nginx_runner.py for the rest.
"""

import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "server"))
from nginx_runner import free_port, parse_args, run_beside_nginx  # noqa: E402

RSA_LEAF = "server-rsa"

BODIES = {"1k": 1024, "64k": 64 * 1024, "1m": 1024 * 1024}
SET_COOKIES = 32


def write_bodies(www):
    os.makedirs(www, exist_ok=True)
    pattern = bytes(range(32, 127))
    for name, size in BODIES.items():
        data = (pattern * (size // len(pattern) + 1))[:size]
        with open(os.path.join(www, name), "wb") as f:
            f.write(data)


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def make_rsa_leaf(tls):
    """TLS/server-rsa.pem and .key: RSA-2048, for localhost and 127.0.0.1, signed by the test CA
    (made first by make_certs.sh); kept while it verifies against that CA for another day."""
    subprocess.run(["bash", os.path.join(ROOT, "tests", "server", "make_certs.sh"), tls],
                   check=True)
    ca, ca_key = os.path.join(tls, "ca.pem"), os.path.join(tls, "ca.key")
    pem, key = os.path.join(tls, RSA_LEAF + ".pem"), os.path.join(tls, RSA_LEAF + ".key")
    if os.path.exists(pem) and os.path.exists(key):
        tomorrow = str(int(time.time()) + 86400)
        ok = subprocess.run(["openssl", "verify", "-attime", tomorrow, "-CAfile", ca, pem],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if ok.returncode == 0:
            return
    work = os.path.join(tls, f".rsa.{os.getpid()}")
    os.makedirs(work, exist_ok=True)
    try:
        wkey, csr, ext, wpem = (os.path.join(work, n) for n in ("k", "csr", "ext", "pem"))
        openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", wkey)
        openssl("req", "-new", "-key", wkey, "-subj", "/CN=localhost", "-out", csr)
        with open(ext, "w") as f:
            f.write("basicConstraints=critical,CA:FALSE\n"
                    "keyUsage=critical,digitalSignature,keyEncipherment\n"
                    "extendedKeyUsage=serverAuth\n"
                    "subjectAltName=DNS:localhost,IP:127.0.0.1\n")
        openssl("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-set_serial",
                "0x" + os.urandom(8).hex(), "-sha256", "-days", "825", "-extfile", ext,
                "-out", wpem)
        os.chmod(wkey, 0o644)
        os.chmod(wpem, 0o644)
        os.replace(wkey, key)
        os.replace(wpem, pem)
    finally:
        for name in os.listdir(work):
            os.remove(os.path.join(work, name))
        os.rmdir(work)


if __name__ == "__main__":
    cookies = "\n".join(
        f'            add_header Set-Cookie "s{i}=value{i}; Path=/";' for i in range(SET_COOKIES))
    run_dir, tls_dir, _ = parse_args(sys.argv[1:], "with_nginx.py")
    session_log = os.path.join(run_dir, "sessions.log")
    if os.path.exists(session_log):
        os.remove(session_log)
    os.environ["VH_BENCH_SESSION_LOG"] = session_log
    make_rsa_leaf(tls_dir)
    # The third listener's port: picked here, handed on through the environment.
    rsa_port = free_port()
    os.environ["VH_BENCH_HTTPS_RSA_PORT"] = str(rsa_port)
    run_beside_nginx(sys.argv[1:], "with_nginx.py", os.path.join(HERE, "nginx.conf.in"),
                     write_bodies, ("VH_BENCH_HTTP_PORT", "VH_BENCH_HTTPS_PORT"),
                     ca_env="VH_BENCH_CA_FILE",
                     substitutions={"@SET_COOKIES@": cookies, "@HTTPS_RSA_PORT@": str(rsa_port),
                                    "@RSA_LEAF@": RSA_LEAF})
