#!/usr/bin/env bash
# Makes the release packages (scripts/package.sh) and checks them against the local test server:
#   tests/package/check_deb.sh  the .deb files unpacked (never installed): each one's
#                               copyright file and changelog.gz, and examples/fetch.c built
#                               against them with pkg-config and with find_package
#   tests/package/check_zip.sh  the win64 zip: its file list, every link of its documents
#                               inside it, the DLL's CompanyName and LegalCopyright, and a C
#                               host linked with its MSVC import library, run under Wine
# scripts/test.sh runs it last; it also runs alone.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh python3 openssl pkg-config g++-mingw-w64-x86-64-win32 wine64 wine
scripts/package.sh
version=$(sed -n 's/^project(VelmoranthHttp VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
bash tests/package/check_deb.sh dist build/package/check-deb "$version"
bash tests/package/check_zip.sh "dist/VelmoranthHttp-$version-win64.zip" build/package/check-zip \
  "$version"
echo "packages: checked"
