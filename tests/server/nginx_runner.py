"""Runs a command beside a freshly started nginx on 127.0.0.1, then stops nginx.

Shared by the benchmarks (bench/with_nginx.py) and the soak (tests/load/with_nginx.py), which
differ only in their config template, the body files they serve and the names under which the
command gets the ports. Usage of those scripts:

    python3 with_nginx.py --run-dir DIR --tls-dir TLS -- COMMAND [ARG...]

The template gets @USER@, @RUN@, @TLS@, @HTTP_PORT@, @HTTPS_PORT@ and the caller's own
substitutions; the ports are free ones picked now (port 0). The certificates in TLS are made
by tests/server/make_certs.sh. COMMAND runs with every proxy variable removed and with
SSL_CERT_FILE set to TLS/ca.pem; the exit code is COMMAND's.
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROXY_VARS = ("http_proxy", "https_proxy", "all_proxy", "no_proxy")
START_TRIES = 5


def parse_args(argv, name):
    options = {}
    args = list(argv)
    while args and args[0] != "--":
        if args[0] in ("--run-dir", "--tls-dir") and len(args) > 1:
            options[args[0]] = os.path.abspath(args[1])
            args = args[2:]
        else:
            break
    if len(args) < 2 or args[0] != "--" or len(options) != 2:
        sys.exit(f"usage: {name} --run-dir DIR --tls-dir TLS -- COMMAND [ARG...]")
    return options["--run-dir"], options["--tls-dir"], args[1:]


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False


def write_config(template, run, tls, http_port, https_port, substitutions):
    with open(template) as f:
        text = f.read()
    values = {"@USER@": "user nobody nogroup;" if os.geteuid() == 0 else "", "@RUN@": run,
              "@TLS@": tls, "@HTTP_PORT@": str(http_port), "@HTTPS_PORT@": str(https_port)}
    values.update(substitutions)
    for key, value in values.items():
        text = text.replace(key, value)
    path = os.path.join(run, "nginx.conf")
    with open(path, "w") as f:
        f.write(text)
    return path


def stop_nginx(process):
    if process.poll() is None:
        process.send_signal(signal.SIGQUIT)  # graceful: workers finish, then exit
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def start_nginx(template, run, tls, substitutions):
    """Starts nginx on two fresh free ports; tries again when another program took one."""
    nginx = shutil.which("nginx") or "/usr/sbin/nginx"
    for _ in range(START_TRIES):
        http_port, https_port = free_port(), free_port()
        if http_port == https_port:
            continue
        config = write_config(template, run, tls, http_port, https_port, substitutions)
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
    sys.exit("nginx did not start")


def run_beside_nginx(argv, name, template, write_bodies, port_env, ca_env=None,
                     substitutions=None):
    """The whole of a with_nginx.py: port_env names the (HTTP, HTTPS) port variables."""
    run, tls, command = parse_args(argv, name)
    os.makedirs(os.path.join(run, "tmp"), exist_ok=True)
    os.chmod(run, 0o755)
    write_bodies(os.path.join(run, "www"))
    subprocess.run(["bash", os.path.join(ROOT, "tests", "server", "make_certs.sh"), tls],
                   check=True)

    process, http_port, https_port = start_nginx(template, run, tls, substitutions or {})
    ca_file = os.path.join(tls, "ca.pem")
    env = {k: v for k, v in os.environ.items() if k.lower() not in PROXY_VARS}
    env.update({port_env[0]: str(http_port), port_env[1]: str(https_port),
                "SSL_CERT_FILE": ca_file})
    if ca_env:
        env[ca_env] = ca_file
    try:
        result = subprocess.run(command, env=env)
    finally:
        stop_nginx(process)
    sys.exit(result.returncode if result.returncode >= 0 else 128 - result.returncode)
