#!/usr/bin/env bash
# Callgrind instruction counts of session churn (scenario F): HttpInit, one GET of 1 KiB and
# HttpClose, against libcurl's curl_easy_init, one perform and curl_easy_cleanup.
#
#   scripts/profile-churn.sh [--few N] [--many N] [--https rsa|p256] [--define NAME=VALUE]
#
# --define adds a CMake setting (repeatable), such as VH_SHARED_TRUST_STORE=OFF to count the
# path without the shared trust store.
#
# --https: the same over HTTPS against the server with an RSA-2048 or a P-256 certificate (20
# and 60 sessions by default); the library's sessions resume the TLS session of the ones before,
# the peer's make a full handshake each. Adds the costliest functions of one library session.
#
# Each side runs twice, with N_few and N_many sessions (300 and 900 by default), counted inside
# the calls a host makes (HttpInit, HttpGet, HttpClose; the peer's fetch). The difference of
# the two totals divided by the difference of the counts is the cost of one session, without
# the one-off costs (libcurl's global set-up, the first request of the bench's own capture).
# Then the larger run is split by library with bench/callgrind_share.py.
set -euo pipefail
cd "$(dirname "$0")/.."
few="" many="" https=""
defines=()
while [ $# -gt 0 ]; do
  case $1 in
    --few) few=$2; shift ;;
    --many) many=$2; shift ;;
    --https) https=$2; shift ;;
    --define) defines+=("-D$2"); shift ;;
    *) echo "usage: $0 [--few N] [--many N] [--https rsa|p256] [--define NAME=VALUE]" >&2
       exit 2 ;;
  esac
  shift
done
ours=churn peer=curlchurn
if [ -n "$https" ]; then
  case $https in
    rsa | p256) ;;
    *) echo "--https takes rsa or p256" >&2; exit 2 ;;
  esac
  ours=httpschurn peer=curlhttpschurn
fi
# Fewer HTTPS sessions by default: a full handshake under callgrind is slow.
[ -n "$few" ] || few=$([ -n "$https" ] && echo 20 || echo 300)
[ -n "$many" ] || many=$([ -n "$https" ] && echo 60 || echo 900)

build=$PWD/build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVH_BUILD_BENCH=ON -DVH_BUILD_TESTS=OFF \
  -DVH_BUILD_EXAMPLES=OFF "${defines[@]}" >/dev/null
cmake --build "$build" -j2 --target vh_bench VelmoranthHttp >/dev/null
out=$build/profile
mkdir -p "$out"
unset http_proxy https_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY NO_PROXY

mode=${https:+:$https}
/usr/bin/python3 bench/with_nginx.py --run-dir "$build/run" --tls-dir "$build/tls" -- bash -c "
  for n in $few $many; do
    valgrind --tool=callgrind --toggle-collect=HttpInit --toggle-collect=HttpGet \
      --toggle-collect=HttpClose --callgrind-out-file=$out/$ours.\$n.out \
      $build/bench/vh_bench --profile $ours$mode --count \$n 2>/dev/null
    valgrind --tool=callgrind '--toggle-collect=CurlPeer::FetchOnce(*' \
      --callgrind-out-file=$out/$peer.\$n.out \
      $build/bench/vh_bench --profile $peer$mode --count \$n 2>/dev/null
  done"

total() { callgrind_annotate "$1" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}'; }
per_session() { echo $((($(total "$out/$1.$many.out") - $(total "$out/$1.$few.out")) / (many - few))); }
echo "Instructions per session (runs of $few and $many sessions${https:+, HTTPS $https}):"
echo "  library (HttpInit, GET, HttpClose):   $(per_session $ours)"
echo "  libcurl (easy init, perform, cleanup): $(per_session $peer)"
echo "== library, run of $many sessions =="
/usr/bin/python3 bench/callgrind_share.py "$out/$ours.$many.out" "$many"
if [ -n "$https" ]; then
  for side in $ours $peer; do
    echo "== $side: inclusive instructions per session, named functions =="
    /usr/bin/python3 bench/callgrind_delta.py "$out/$side.$few.out" "$out/$side.$many.out" \
      $((many - few)) --top 45
  done
fi
echo "Profiles: $out/$ours.*.out, $out/$peer.*.out (callgrind_annotate --inclusive=yes FILE)"
