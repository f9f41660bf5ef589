#!/usr/bin/env bash
# Cross-builds VelmoranthHttp.dll with mingw-w64 and runs the Windows tests under Wine against
# the local test server. scripts/test.sh runs it after the Linux tests; it also runs alone.
#
#   build/windows/dll     the DLL and its import library (win32 thread model: no winpthread)
#   build/windows/tests   the test programs (posix thread model, for std::thread), which load
#                         that same DLL
#   build/windows/prefix  a private Wine prefix, made afresh on every run
#   build/windows/tls     the test certificates; the CA goes into the prefix's Root store
#
# ctest runs inside run_with_server.py (the host tests' server); the hostile-server test
# starts its own tests/server/hostile_server.py around the Wine program, with certificates
# from the same CA.
#
# Options: --build-only (build the DLL and the tests, run nothing).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_only=0
[ "${1:-}" = "--build-only" ] && build_only=1

# mingw-w64 for x86-64 only, in both thread models (the DLL uses win32, the tests posix).
scripts/install-deps.sh cmake make python3 openssl googletest \
  g++-mingw-w64-x86-64-win32 g++-mingw-w64-x86-64-posix wine64 wine

jobs=$(nproc)
tls=$root/build/windows/tls
toolchain=$root/cmake/mingw-w64-x86_64.cmake
scripts/build-windows-dll.sh build/windows/dll -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVH_WERROR=ON
cmake -S . -B build/windows/tests -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVH_MINGW_THREADS=posix \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVH_WERROR=ON -DVH_PREBUILT_DLL_DIR="$root/build/windows/dll/bin" \
  -DVH_BUILD_TESTS=ON -DVH_BUILD_EXAMPLES=OFF -DVH_TEST_TLS_DIR="$tls"
cmake --build build/windows/tests -j"$jobs"
[ "$build_only" -eq 1 ] && exit 0

# A private prefix, quiet, with no Mono or Gecko installers and no proxy between the tests
# and the local server.
unset http_proxy https_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY NO_PROXY
export WINEPREFIX=$root/build/windows/prefix
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# One wineserver (and the services wineboot starts) for the whole run, kept apart from the
# test programs' output: ctest would otherwise wait for daemons holding a test's pipes.
trap 'wineserver -k 2>/dev/null || true' EXIT
# A new prefix. On a loaded machine wineboot has been seen to fail once, half-way through
# making it ("could not open working directory C:\windows\system32"); a second try from an
# empty prefix has then worked, so it gets one.
make_prefix() {
  [ -d "$WINEPREFIX" ] && { wineserver -k 2>/dev/null || true; }  # left by a run cut short
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1
  wine wineboot --init </dev/null >"$WINEPREFIX/wineboot.log" 2>&1
}
echo "Making the Wine prefix $WINEPREFIX"
if ! make_prefix; then
  echo "wineboot failed; making the prefix once more"
  cp "$WINEPREFIX/wineboot.log" "$root/build/windows/wineboot-first.log" 2>/dev/null || true
  if ! make_prefix; then
    cat "$WINEPREFIX/wineboot.log" >&2
    exit 1
  fi
fi

bash tests/server/make_certs.sh "$tls"
wine build/windows/tests/bin/addroot.exe "$tls/ca.pem"

status=0
python3 tests/server/run_with_server.py --tls-dir "$tls" -- \
  ctest --test-dir build/windows/tests --output-on-failure -j"$jobs" || status=$?

# The checks the tests left out under Wine, each with its reason, from the full test output.
log=build/windows/tests/Testing/Temporary/LastTest.log
if grep -q '\[ WINE SKIP \]' "$log" 2>/dev/null; then
  echo "Checks left out under Wine (gaps in Wine's WinHTTP):"
  grep -h '\[ WINE SKIP \]' "$log" | sed 's/^.*\[ WINE SKIP \] /  /' | sort -u
fi
if grep -q '\[ WINE VALUE \]' "$log" 2>/dev/null; then
  echo "Checks that take Wine's own result where its WinHTTP differs from Windows':"
  grep -h '\[ WINE VALUE \]' "$log" | sed 's/^.*\[ WINE VALUE \] /  /' | sort -u
fi
exit "$status"
