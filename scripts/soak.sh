#!/usr/bin/env bash
# Soak: vh_load (tests/load/) for MINUTES (default 10) against a local nginx: 32 sessions on
# 32 threads (odd ones over HTTPS), each checking every answer, and two threads opening and
# closing sessions beside them. nginx runs on free ports of 127.0.0.1 with a config made now
# (tests/load/nginx.conf.in). Prints a line a minute and, at the end, the requests, the
# failures and the resident memory (VmRSS) before the run, after the first minute and at the
# end. Exits 1 on any failure. Not part of scripts/test.sh.
#
#   scripts/soak.sh [MINUTES]
#
# Build folder: build/soak (RelWithDebInfo).
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
case $minutes in
  '' | *[!0-9]* | 0) echo "usage: $0 [MINUTES]" >&2; exit 2 ;;
esac

scripts/install-deps.sh cmake make g++ pkg-config googletest libgtest-dev libgmock-dev \
  libcurl4-openssl-dev libidn2-dev libssl-dev python3 openssl nginx-light

build=build/soak
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVH_BUILD_TESTS=ON -DVH_BUILD_EXAMPLES=OFF \
  >/dev/null
cmake --build "$build" -j2 --target vh_load

# Bounded in time (the minutes) and in count (a million requests a session).
/usr/bin/python3 tests/load/with_nginx.py --run-dir "$build/run" --tls-dir "$build/tls" -- \
  "$build/tests/load/vh_load" --server nginx --seconds $((minutes * 60)) --until-time \
  --requests 1000000 --report-every 60
