#!/usr/bin/env bash
# Installs what a fresh machine lacks, builds, and runs the tests.
#   scripts/test.sh          everything: the Linux build and all its tests, a Release build of
#                            every Linux target, the sanitizer runs, fuzzing, and the Windows DLL
#                            with its tests under Wine
#   scripts/test.sh --quick  the Linux build of what the unit, library, transport, host and proxy
#                            tests need, and those tests (without valgrind); nothing for Windows
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
case "${1:-}" in
  "") ;;
  --quick) quick=1 ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac

jobs=$(nproc)
if [ "$quick" -eq 1 ]; then
  scripts/install-deps.sh cmake make g++ pkg-config libgtest-dev libgmock-dev \
    libcurl4-openssl-dev zlib1g-dev libssl-dev python3 openssl
  cmake -S . -B build/linux -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVH_WERROR=ON -DVH_BUILD_TESTS=ON
  cmake --build build/linux -j"$jobs" --target vh_quick_tests
  ctest --test-dir build/linux --output-on-failure -j"$jobs" \
    -L '^(unit|library|transport|host|proxy)$' -LE valgrind
  exit 0
fi

scripts/install-deps.sh
cmake -S . -B build/linux -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVH_WERROR=ON -DVH_BUILD_TESTS=ON
cmake --build build/linux -j"$jobs"
ctest --test-dir build/linux --output-on-failure -j"$jobs"

# Every Linux target again as a user's Release build (-O3) with warnings as errors: some
# warnings appear only with the optimiser's view of the code.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVH_WERROR=ON -DVH_BUILD_TESTS=ON
cmake --build build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs" \
  -L '^(unit|transport|host|proxy|hostile|arguments)$' -LE valgrind

# The same tests under ASan+UBSan and TSan, then every fuzz target for 60 s.
scripts/test-sanitizers.sh
scripts/fuzz.sh 60

# The Windows DLL, cross-built with mingw-w64, and its tests under Wine.
scripts/test-windows.sh

# The release packages, made and checked (Debian packages built against, the zip under Wine).
scripts/test-packages.sh
