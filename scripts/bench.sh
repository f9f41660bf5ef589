#!/usr/bin/env bash
# Benchmarks: installs what is missing, builds in Release, starts its own nginx on 127.0.0.1
# (free ports, a test CA made now) and runs every scenario, each in alternating rounds against
# its peer in one process. Prints the table and writes build/bench/report/results.md and
# build/bench/report/performance.png. Not part of scripts/test.sh: nothing here is a test.
#
#   scripts/bench.sh            the default run: 15 rounds per scenario, one to two minutes
#   scripts/bench.sh --long     25 rounds of 4x the requests (churn: not scaled); ~10 minutes
#   scripts/bench.sh --profile  callgrind instructions per request: A (library, libcurl, the
#                               same-job peer, cpp-httplib), the library with 1000 cookies
#                               (G), and per session of churn (F, library and easy
#                               init/perform/cleanup)
#   scripts/bench.sh --publish  also copy the table and the chart to docs/performance/, where
#                               docs/performance.md shows them
#   --pin CPU                   run nginx and the clients on that one CPU (taskset): each
#                               request then costs its CPU time, not the wake-up latency of an
#                               idle core, and the figures hold steady whatever the machine does
#   --only A,C,...              only these scenarios (letters A C D E F G I J K; A includes B, H;
#                               F includes F-HTTPS-RSA and F-HTTPS-P256)
#   --define NAME=VALUE         one more CMake setting for the Linux build (repeatable), such as
#                               VH_SHARED_TRUST_STORE=OFF to measure the path without it
#   --openssl-defaults          every side (the clients, nginx, the group probe) with OpenSSL's
#                               built-in settings (OPENSSL_CONF names an empty file), not the
#                               system's policy: a policy that puts P-384 first in the groups
#                               makes every TLS handshake pay P-384's key exchange
#
# Build folders: build/bench (Linux, Release), build/bench/windows (the DLL, mingw-w64).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
long=0 profile=0 publish=0 only="" pin="" openssl_defaults=0
defines=()
while [ $# -gt 0 ]; do
  case $1 in
    --long) long=1 ;;
    --profile) profile=1 ;;
    --publish) publish=1 ;;
    --only) only=$2; shift ;;
    --pin) pin=$2; shift ;;
    --define) defines+=("-D$2"); shift ;;
    --openssl-defaults) openssl_defaults=1 ;;
    *) echo "usage: $0 [--long] [--profile] [--publish] [--only A,C,...] [--pin CPU]" \
         "[--define NAME=VALUE] [--openssl-defaults]" >&2; exit 2 ;;
  esac
  shift
done
wanted() { [ -z "$only" ] || [[ ",$only," == *",$1,"* ]]; }

scripts/install-deps.sh cmake make g++ pkg-config libcurl4-openssl-dev libidn2-dev libssl-dev python3 \
  openssl nginx-light gnuplot-nox python3-requests valgrind mingw-w64 wine64 wine \
  libcpp-httplib-dev

build=$root/build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVH_BUILD_BENCH=ON -DVH_BUILD_TESTS=OFF \
  -DVH_BUILD_EXAMPLES=OFF "${defines[@]}" >/dev/null
cmake --build "$build" -j2 --target vh_bench VelmoranthHttp
library=$build/src/platform/linux/libVelmoranthHttp.so
if [ "$openssl_defaults" -eq 1 ]; then
  mkdir -p "$build/run"
  : >"$build/run/openssl-defaults.cnf"
  export OPENSSL_CONF=$build/run/openssl-defaults.cnf
fi

pinned=()
[ -n "$pin" ] && pinned=(taskset -c "$pin")
with_nginx() {
  "${pinned[@]}" /usr/bin/python3 bench/with_nginx.py --run-dir "$build/run" --tls-dir "$build/tls" -- "$@"
}
unset http_proxy https_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY NO_PROXY

if [ "$profile" -eq 1 ]; then
  mkdir -p "$build/profile"
  count=3000 cookie_count=1000 churn_count=1000
  # Counted inside the calls a host makes (HttpGet; HttpInit, HttpGet and HttpClose for churn)
  # and inside the peers' requests (Fetch; FetchOnce for churn). vh_bench sends one HttpGet
  # of its own first (the request it captures for the peers), hence the + 1 for the library.
  # Profiles into $build/profile: library, libcurl, samejob, httplib, cookies, churn, curlchurn.
  callgrind() {  # NAME MODE COUNT TOGGLE...
    local name=$1 mode=$2 n=$3
    shift 3
    valgrind --tool=callgrind "${@/#/--toggle-collect=}" \
      --callgrind-out-file="$build/profile/$name.out" \
      "$build/bench/vh_bench" --profile "$mode" --count "$n" 2>/dev/null
  }
  export -f callgrind
  export build
  with_nginx bash -c "
    set -e
    callgrind library library $count HttpGet
    callgrind libcurl libcurl $count 'CurlPeer::Fetch(*'
    callgrind samejob samejob $count 'SameJobPeer::Fetch(*'
    callgrind httplib httplib $count 'HttplibPeer::Fetch(*'
    callgrind cookies cookies $cookie_count HttpGet
    callgrind churn churn $churn_count HttpInit HttpGet HttpClose
    callgrind curlchurn curlchurn $churn_count 'CurlPeer::FetchOnce(*'"
  share() { /usr/bin/python3 bench/callgrind_share.py "$build/profile/$1.out" "${@:2}"; }
  # A peer's profile up to its total per object: "Ours" there would be vh_bench itself.
  peer() { share "$@" --ours vh_bench --top 0 | sed -n '1,/^Ours/p' | grep -v '^Ours'; }
  echo "== A: library (HttpGet) =="
  share library $((count + 1))
  echo "== A: libcurl easy, used directly (the plain peer) =="
  peer libcurl "$count" | tee "$build/profile/libcurl.txt"
  echo "== A: the same-job peer (libcurl easy with a header callback and a cookie list) =="
  peer samejob "$count" | tee "$build/profile/samejob.txt"
  echo "== A: cpp-httplib, one kept httplib::Client =="
  peer httplib "$count" | tee "$build/profile/httplib.txt"
  total() { sed -n '1s/.*: //p' "$build/profile/$1.txt" | tr -d ,; }
  echo "The same-job peer's work beyond the plain peer's: $(($(total samejob) - $(total libcurl)))" \
    "instructions per request"
  echo "== G: library with 1000 cookies (HttpGet, per request) =="
  share cookies $((cookie_count + 1)) --top 10
  echo "== F: session churn, library (HttpInit + HttpGet + HttpClose, per session) =="
  share churn $((churn_count + 1)) --top 10
  echo "== F: session churn, easy init/perform/cleanup (per session) =="
  peer curlchurn "$churn_count"
  echo "Profiles: $build/profile/*.out (callgrind_annotate --inclusive=yes FILE)"
  exit 0
fi

results=$build/results.tsv
rm -f "$results"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
args=(--results "$results")
[ "$long" -eq 1 ] && args+=(--long)
rounds=15 count_j=500 count_k=400
[ "$long" -eq 1 ] && rounds=25 count_j=1000 count_k=1000

letters=""
for s in A C D E F G; do wanted $s && letters+="${letters:+,}$s"; done
[ -n "$letters" ] && with_nginx "$build/bench/vh_bench" "${args[@]}" --only "$letters"
# I counts allocations: a process of its own.
wanted I && with_nginx "$build/bench/vh_bench" "${args[@]}" --only I
wanted J && with_nginx /usr/bin/python3 bench/python_peer.py "$library" "$rounds" "$count_j" \
  "$results"

if wanted K; then
  # The DLL and its peer program, cross-built, run in a private Wine prefix kept between runs.
  cmake -S . -B "$build/windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVH_BUILD_TESTS=OFF -DVH_BUILD_EXAMPLES=OFF \
    -DVH_BUILD_BENCH=ON >/dev/null
  cmake --build "$build/windows" -j2
  export WINEPREFIX=$build/wine WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Making the Wine prefix $WINEPREFIX"
    wine wineboot --init >/dev/null 2>&1
  fi
  trap 'wineserver -k 2>/dev/null || true' EXIT
  echo "K: the Windows DLL under Wine against WinHTTP called directly"
  with_nginx bash -c "wine '$build/windows/bin/vh_winhttp_bench.exe' \$VH_BENCH_HTTP_PORT \
    $rounds $count_k" | tee "$build/k.log" | grep '^row' | cut -f2- >>"$results"
  cat "$build/k.log"
fi

load_after=$(cut -d' ' -f1-3 /proc/loadavg)
# The key exchange group OpenSSL's defaults agree on with the run's nginx: no side of B or
# F-HTTPS sets its own groups, so a system policy that changes the default shows here.
group=$(with_nginx bash -c 'openssl s_client -connect "127.0.0.1:$VH_BENCH_HTTPS_PORT" \
  -CAfile "$VH_BENCH_CA_FILE" </dev/null 2>/dev/null' | sed -n 's/^\(Server \)\{0,1\}Temp Key: //p')
cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
machine="Machine: $cpu, $(nproc) cores, $(free -g | awk '/Mem:/{print $2}') GiB; $(uname -sr);"
machine+=" libcurl $(curl-config --version | cut -d' ' -f2), nginx $(nginx -v 2>&1 | cut -d/ -f2),"
machine+=" cpp-httplib $(pkg-config --modversion cpp-httplib),"
machine+=" $(openssl version | cut -d' ' -f1-2); TLS key exchange ${group:-unknown}."
machine+=" Load average before/after: $load_before / $load_after."
flags=""
[ "$long" -eq 0 ] || flags+=" --long"
[ -z "$pin" ] || flags+=" --pin $pin"
[ -z "$only" ] || flags+=" --only $only"
[ "$openssl_defaults" -eq 0 ] || flags+=" --openssl-defaults"
for define in "${defines[@]}"; do flags+=" --define ${define#-D}"; done
machine+=" Command: scripts/bench.sh$flags,"
machine+=" $(date -u +%Y-%m-%d)."
/usr/bin/python3 bench/report.py "$results" "$build/report" --machine "$machine"
if [ "$publish" -eq 1 ]; then
  mkdir -p docs/performance
  cp "$build/report/results.md" "$build/report/performance.png" docs/performance/
  echo "Published docs/performance/results.md and docs/performance/performance.png"
fi
