#!/usr/bin/env bash
# Installs what a fresh machine lacks, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build/linux -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVH_WERROR=ON
cmake --build build/linux -j"$jobs"
ctest --test-dir build/linux --output-on-failure -j"$jobs"

# The same tests under ASan+UBSan and TSan, then every fuzz target for 60 s.
scripts/test-sanitizers.sh
scripts/fuzz.sh 60

# The Windows DLL, cross-built with mingw-w64, and its tests under Wine.
scripts/test-windows.sh

# The release packages, made and checked (Debian packages built against, the zip under Wine).
scripts/test-packages.sh
