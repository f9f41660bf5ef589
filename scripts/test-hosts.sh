#!/usr/bin/env bash
# Builds the hosts of examples/ in other languages and runs them against the Linux library and
# the local test server (tests/languages/check_hosts.py checks what each prints):
#   examples/csharp   built with Mono's mcs, run with mono (the dllmap in fetch.exe.config
#                     names libVelmoranthHttp.so.1, found through LD_LIBRARY_PATH)
#   examples/pascal   the declarations unit and fetch.pas, built with Free Pascal
#
# Usage: scripts/test-hosts.sh [LIBRARY_DIR]
#   LIBRARY_DIR  a folder holding libVelmoranthHttp.so.1 built earlier in the same run (e.g.
#                build/linux/src/platform/linux); without it the library is built here, in
#                build/hosts/linux.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh cmake make g++ pkg-config libcurl4-openssl-dev libidn2-dev zlib1g-dev \
  libssl-dev python3 mono-mcs mono-runtime fp-compiler

out=$root/build/hosts
if [ $# -ge 1 ]; then
  library_dir=$(cd "$1" && pwd)
else
  cmake -S . -B "$out/linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVH_WERROR=ON \
    -DVH_BUILD_TESTS=OFF -DVH_BUILD_EXAMPLES=OFF
  cmake --build "$out/linux" -j4 --target VelmoranthHttp
  library_dir=$out/linux/src/platform/linux
fi
[ -e "$library_dir/libVelmoranthHttp.so.1" ] || {
  echo "test-hosts: no libVelmoranthHttp.so.1 in $library_dir" >&2
  exit 1
}

rm -rf "$out/csharp" "$out/pascal"
mkdir -p "$out/csharp" "$out/pascal"
mcs -warnaserror -out:"$out/csharp/fetch.exe" examples/csharp/Fetch.cs examples/csharp/VelmoranthHttp.cs
cp examples/csharp/fetch.exe.config "$out/csharp/"
fpc -vew -Sew -FU"$out/pascal" -FE"$out/pascal" -Fl"$library_dir" examples/pascal/fetch.pas >"$out/pascal/fpc.log" ||
  { cat "$out/pascal/fpc.log" >&2; exit 1; }

export LD_LIBRARY_PATH=$library_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
for host in "mono $out/csharp/fetch.exe" "$out/pascal/fetch"; do
  echo "test-hosts: $host"
  # shellcheck disable=SC2086  # the host command is split into its words on purpose
  python3 tests/server/run_with_server.py -- python3 tests/languages/check_hosts.py $host
done
echo "hosts: checked"
