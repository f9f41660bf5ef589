#!/usr/bin/env python3
"""Runs a command beside a freshly started test server, then stops the server.

Usage: python3 run_with_server.py [--tls-dir DIR] [--proxy-log FILE] -- COMMAND [ARG...]

With --tls-dir, the certificates are made into DIR first (make_certs.sh) and the server also
listens for HTTPS. With --proxy-log, the recording proxy of recording_proxy.py runs beside the
server and writes what it receives to FILE. COMMAND runs with these variables set:

  VH_HTTP_PORT               the plain HTTP port
  VH_HTTPS_PORT              HTTPS, certificate for localhost/127.0.0.1 signed by the test CA
  VH_HTTPS_WRONGHOST_PORT    HTTPS, certificate signed by the test CA for wrong.example only
  VH_HTTPS_NAMEONLY_PORT     HTTPS, certificate signed by the test CA for the name localhost
                             only (not for 127.0.0.1)
  VH_HTTPS_UNTRUSTED_PORT    HTTPS, self-signed certificate for localhost
  VH_CA_FILE, SSL_CERT_FILE  DIR/ca.pem
  VH_REFUSED_PORT            a port on 127.0.0.1 that is bound (so nobody else gets it) but
                             not listening: connections to it are refused
  VH_PROXY_PORT              the recording proxy that forwards to the server
  VH_PROXY_407_PORT, VH_PROXY_502_PORT, VH_PROXY_CLOSE_PORT
                             its listeners that refuse with 407 or 502, or close at once
  VH_PROXY_LOG               FILE, the proxy's record

(the HTTPS ones only with --tls-dir, the proxy ones only with --proxy-log), and with every
proxy variable removed, so requests to the local server go straight to it: a test that wants a
proxy sets the variables in its own process. The exit code is COMMAND's (128 + N when a signal
N ended it).
"""

import json
import os
import socket
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PROXY_VARS = ("http_proxy", "https_proxy", "all_proxy", "no_proxy")
USAGE = "usage: run_with_server.py [--tls-dir DIR] [--proxy-log FILE] -- COMMAND [ARG...]"


def parse_args(argv):
    options = {"--tls-dir": None, "--proxy-log": None}
    args = list(argv)
    while args and args[0] != "--":
        name, sep, value = args[0].partition("=")
        if name not in options:
            sys.exit(USAGE)
        if sep:
            args = args[1:]
        elif len(args) > 1:
            value, args = args[1], args[2:]
        else:
            sys.exit(USAGE)
        options[name] = os.path.abspath(value)
    if len(args) < 2:
        sys.exit(USAGE)
    return options["--tls-dir"], options["--proxy-log"], args[1:]


def start_proxy(log):
    """The recording proxy and its ports, or exits when it does not start."""
    proxy = subprocess.Popen([sys.executable, os.path.join(HERE, "recording_proxy.py"),
                              "--log", log], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    line = proxy.stdout.readline()
    if not line:
        sys.exit("run_with_server: the recording proxy did not start")
    return proxy, json.loads(line)


def stop(process):
    process.stdin.close()  # EOF on its stdin stops it
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def main():
    tls_dir, proxy_log, command = parse_args(sys.argv[1:])
    server_cmd = [sys.executable, os.path.join(HERE, "test_server.py")]
    if tls_dir:
        subprocess.run(["bash", os.path.join(HERE, "make_certs.sh"), tls_dir], check=True)
        server_cmd += ["--tls-dir", tls_dir]

    server = subprocess.Popen(server_cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    proxy = None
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
        if proxy_log:
            proxy, proxy_ports = start_proxy(proxy_log)
            env["VH_PROXY_PORT"] = str(proxy_ports["forward"])
            for mode in ("407", "502", "close"):
                env["VH_PROXY_%s_PORT" % mode.upper()] = str(proxy_ports[mode])
            env["VH_PROXY_LOG"] = proxy_log
        try:
            code = subprocess.call(command, env=env)
        except OSError as e:
            print("run_with_server: cannot run %s: %s" % (command[0], e), file=sys.stderr)
            code = 127
        except KeyboardInterrupt:
            code = 130
    finally:
        refused.close()
        if proxy is not None:
            stop(proxy)
        stop(server)
    sys.exit(code if code >= 0 else 128 - code)


if __name__ == "__main__":
    main()
