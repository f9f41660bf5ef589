#!/usr/bin/env bash
# Cross-builds VelmoranthHttp.dll with mingw-w64 (its win32 thread model: the DLL must not
# depend on winpthread) into BUILD_DIR, with no tests and no examples. scripts/test-windows.sh
# builds the DLL it tests with it, scripts/package.sh the one it ships.
#
# Usage: build-windows-dll.sh BUILD_DIR [CMAKE_ARG...]   (the DLL lands in BUILD_DIR/bin)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
shift
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DVH_BUILD_TESTS=OFF -DVH_BUILD_EXAMPLES=OFF "$@"
cmake --build "$build" -j"$(nproc)"
