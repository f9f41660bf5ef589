#!/usr/bin/env python3
"""Runs a command beside a freshly started nginx (the soak server), then stops nginx.

Usage: python3 with_nginx.py --run-dir DIR --tls-dir TLS -- COMMAND [ARG...]

nginx gets its config from nginx.conf.in beside this file, written into DIR with two free ports
on 127.0.0.1 (picked now, port 0), the /bytes/N files in DIR/www and the certificates in TLS
(made by tests/server/make_certs.sh). COMMAND runs with every proxy variable removed and with

  VH_HTTP_PORT    plain HTTP
  VH_HTTPS_PORT   HTTPS, certificate for localhost/127.0.0.1 signed by TLS/ca.pem
  SSL_CERT_FILE   TLS/ca.pem

The exit code is COMMAND's.
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PROXY_VARS = ("http_proxy", "https_proxy", "all_proxy", "no_proxy")
SIZES = (1, 1000, 4096, 20000, 65536)  # the sizes vh_load asks for
START_TRIES = 5


def usage():
    sys.exit("usage: with_nginx.py --run-dir DIR --tls-dir TLS -- COMMAND [ARG...]")


def parse_args(argv):
    options = {}
    args = list(argv)
    while args and args[0] != "--":
        if args[0] in ("--run-dir", "--tls-dir") and len(args) > 1:
            options[args[0]] = os.path.abspath(args[1])
            args = args[2:]
        else:
            usage()
    if len(args) < 2 or len(options) != 2:
        usage()
    return options["--run-dir"], options["--tls-dir"], args[1:]


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def write_bodies(www):
    folder = os.path.join(www, "bytes")
    os.makedirs(folder, exist_ok=True)
    for size in SIZES:
        with open(os.path.join(folder, str(size)), "wb") as f:
            f.write(bytes(i % 251 for i in range(size)))


def write_config(run, tls, http_port, https_port):
    with open(os.path.join(HERE, "nginx.conf.in")) as f:
        text = f.read()
    user = "user nobody nogroup;" if os.geteuid() == 0 else ""
    for key, value in {"@USER@": user, "@RUN@": run, "@TLS@": tls,
                       "@HTTP_PORT@": str(http_port), "@HTTPS_PORT@": str(https_port)}.items():
        text = text.replace(key, value)
    path = os.path.join(run, "nginx.conf")
    with open(path, "w") as f:
        f.write(text)
    return path


def listening(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False


def stop_nginx(process):
    if process.poll() is None:
        process.send_signal(signal.SIGQUIT)  # graceful: the worker finishes, then exits
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def start_nginx(run, tls):
    """Starts nginx on two fresh free ports; tries again when another program took one."""
    nginx = shutil.which("nginx") or "/usr/sbin/nginx"
    for _ in range(START_TRIES):
        http_port, https_port = free_port(), free_port()
        if http_port == https_port:
            continue
        config = write_config(run, tls, http_port, https_port)
        process = subprocess.Popen([nginx, "-p", run, "-c", config, "-e", run + "/error.log"],
                                   stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and process.poll() is None:
            if listening(http_port) and listening(https_port):
                return process, http_port, https_port
            time.sleep(0.05)
        stop_nginx(process)
    with open(os.path.join(run, "error.log")) as f:
        sys.stderr.write(f.read()[-2000:])
    sys.exit("with_nginx.py: nginx did not start")


def main():
    run, tls, command = parse_args(sys.argv[1:])
    os.makedirs(os.path.join(run, "tmp"), exist_ok=True)
    os.chmod(run, 0o755)
    write_bodies(os.path.join(run, "www"))
    subprocess.run(["bash", os.path.join(ROOT, "tests", "server", "make_certs.sh"), tls],
                   check=True)

    process, http_port, https_port = start_nginx(run, tls)
    env = {k: v for k, v in os.environ.items() if k.lower() not in PROXY_VARS}
    env.update(VH_HTTP_PORT=str(http_port), VH_HTTPS_PORT=str(https_port),
               SSL_CERT_FILE=os.path.join(tls, "ca.pem"))
    try:
        result = subprocess.run(command, env=env)
    finally:
        stop_nginx(process)
    sys.exit(result.returncode if result.returncode >= 0 else 128 - result.returncode)


if __name__ == "__main__":
    main()
