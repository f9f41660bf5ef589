#!/usr/bin/env python3
"""Runs a command beside a freshly started test server, then stops the server.

Usage: python3 run_with_server.py [--tls-dir DIR] -- COMMAND [ARG...]

With --tls-dir, the certificates are made into DIR first (make_certs.sh) and the server also
listens for HTTPS. COMMAND runs with these variables set:

  VH_HTTP_PORT               the plain HTTP port
  VH_HTTPS_PORT              HTTPS, certificate for localhost/127.0.0.1 signed by the test CA
  VH_HTTPS_WRONGHOST_PORT    HTTPS, certificate signed by the test CA for wrong.example only
  VH_HTTPS_NAMEONLY_PORT     HTTPS, certificate signed by the test CA for the name localhost
                             only (not for 127.0.0.1)
  VH_HTTPS_UNTRUSTED_PORT    HTTPS, self-signed certificate for localhost
  VH_CA_FILE, SSL_CERT_FILE  DIR/ca.pem
  VH_REFUSED_PORT            a port on 127.0.0.1 that is bound (so nobody else gets it) but
                             not listening: connections to it are refused

(the HTTPS ones only with --tls-dir), and with every proxy variable removed, so requests to the
local server go straight to it. The exit code is COMMAND's (128 + N when a signal N ended it).
"""

import json
import os
import socket
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PROXY_VARS = ("http_proxy", "https_proxy", "all_proxy", "no_proxy")


def parse_args(argv):
    tls_dir = None
    args = list(argv)
    while args and args[0] != "--":
        if args[0] == "--tls-dir" and len(args) > 1:
            tls_dir = os.path.abspath(args[1])
            args = args[2:]
        elif args[0].startswith("--tls-dir="):
            tls_dir = os.path.abspath(args[0].split("=", 1)[1])
            args = args[1:]
        else:
            sys.exit("usage: run_with_server.py [--tls-dir DIR] -- COMMAND [ARG...]")
    if len(args) < 2:
        sys.exit("usage: run_with_server.py [--tls-dir DIR] -- COMMAND [ARG...]")
    return tls_dir, args[1:]


def main():
    tls_dir, command = parse_args(sys.argv[1:])
    server_cmd = [sys.executable, os.path.join(HERE, "test_server.py")]
    if tls_dir:
        subprocess.run(["bash", os.path.join(HERE, "make_certs.sh"), tls_dir], check=True)
        server_cmd += ["--tls-dir", tls_dir]

    server = subprocess.Popen(server_cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    refused = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    refused.bind(("127.0.0.1", 0))
    try:
        line = server.stdout.readline()
        if not line:
            sys.exit("run_with_server: the test server did not start")
        ports = json.loads(line)

        env = dict(os.environ)
        for name in PROXY_VARS:
            env.pop(name, None)
            env.pop(name.upper(), None)
        env["VH_HTTP_PORT"] = str(ports["http"])
        env["VH_REFUSED_PORT"] = str(refused.getsockname()[1])
        if tls_dir:
            env["VH_HTTPS_PORT"] = str(ports["https"])
            env["VH_HTTPS_WRONGHOST_PORT"] = str(ports["https_wronghost"])
            env["VH_HTTPS_NAMEONLY_PORT"] = str(ports["https_nameonly"])
            env["VH_HTTPS_UNTRUSTED_PORT"] = str(ports["https_untrusted"])
            env["VH_CA_FILE"] = os.path.join(tls_dir, "ca.pem")
            env["SSL_CERT_FILE"] = env["VH_CA_FILE"]
        try:
            code = subprocess.call(command, env=env)
        except OSError as e:
            print("run_with_server: cannot run %s: %s" % (command[0], e), file=sys.stderr)
            code = 127
        except KeyboardInterrupt:
            code = 130
    finally:
        refused.close()
        server.stdin.close()  # EOF on its stdin stops the server
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
    sys.exit(code if code >= 0 else 128 - code)


if __name__ == "__main__":
    main()
