#!/usr/bin/env bash
# The demo: installs what a fresh machine lacks, builds the library and the example host
# program (build/demo), starts the local test server (HTTP and HTTPS, certificates made into
# build/demo/tls) and runs a short scripted session with examples/fetch, then stops the server.
#
# Usage: scripts/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/demo
fetch=$build/examples/fetch

# Inside the server's run (see the end of this file): the scripted session.
if [ "${1:-}" = "--session" ]; then
    http="http://localhost:$VH_HTTP_PORT"
    https="https://localhost:$VH_HTTPS_PORT"
    step() { printf '\n== %s\n' "$*"; }
    show() { printf '$ fetch %s\n' "$*"; "$fetch" "$@"; }

    step "1. Log in: a POST whose answer sets a cookie and redirects (302)"
    login=$(show -d "user=ann&password=s3cret" \
        "$http/setcookie?v=sid%3D7f3a9c%3B%20Path%3D%2F%3B%20HttpOnly&code=302&location=%2Fecho%3Fpage%3Daccount")
    echo "$login"
    location=$(sed -n 's/^location: //p' <<<"$login")
    cookies=$(sed -n 's/^cookies: //p' <<<"$login")

    step "2. Follow the Location by hand, carrying the cookie back (the server echoes the request)"
    show -c "$cookies" "$http$location"

    step "3. A gzip-compressed page over HTTPS, decoded by the library"
    show "$https/gzip?size=180&text=1"

    step "4. A port where nothing listens: the request fails with its error text"
    status=0
    show "http://localhost:$VH_REFUSED_PORT/" || status=$?
    echo "(fetch exited with $status)"
    exit 0
fi

scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVH_BUILD_TESTS=OFF \
    -DVH_BUILD_EXAMPLES=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target fetch

echo "Starting the local test server (it stops when the session ends)"
python3 tests/server/run_with_server.py --tls-dir "$build/tls" -- bash scripts/demo.sh --session
