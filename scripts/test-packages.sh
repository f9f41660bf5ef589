#!/usr/bin/env bash
# Makes the release packages (scripts/package.sh) and checks them against the local test server:
#   lintian                     both .deb files: any error or warning fails (its output is
#                               printed whole)
#   tests/package/check_deb.sh  the .deb files unpacked (never installed): control fields and
#                               archives, each one's copyright file and changelogs, the
#                               library's hardening, and examples/fetch.c built against them
#                               with pkg-config and with find_package
#   tests/package/check_zip.sh  the win64 zip: its file list, every link of its documents
#                               inside it, the DLL's CompanyName and LegalCopyright, and a C
#                               host linked with its MSVC import library, run under Wine
# scripts/test.sh runs it last; it also runs alone.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh python3 openssl pkg-config g++-mingw-w64-x86-64-win32 wine64 wine lintian
scripts/package.sh

# The versions the packages were made with, as CPack was told them.
cpack_value() { sed -n "s/^set($2 \"\(.*\)\")$/\1/p" "build/package/$1/CPackConfig.cmake"; }
version=$(cpack_value linux CPACK_PACKAGE_VERSION)
deb_version=$version-$(cpack_value linux CPACK_DEBIAN_PACKAGE_RELEASE)
zip_version=$(cpack_value windows CPACK_PACKAGE_VERSION)

# Debian's hardening flags are the Linux package build's alone: the DLL's build has none.
if grep -E '^CMAKE_(C|CXX|SHARED_LINKER)_FLAGS:STRING=.*(_FORTIFY_SOURCE|-fstack-protector|-z,now)' \
  build/package/windows/CMakeCache.txt; then
  echo "the DLL was built with the Linux package's hardening flags" >&2
  exit 1
fi

# lintian as root (a container's user) says so; --allow-root keeps that line out.
lintian_args=(--fail-on "error,warning" --display-info)
[ "$(id -u)" -ne 0 ] || lintian_args+=(--allow-root)
echo "lintian ${lintian_args[*]} dist/*.deb:"
lintian "${lintian_args[@]}" dist/*.deb || { echo "lintian: errors or warnings above" >&2; exit 1; }
echo "lintian: no error, no warning"

bash tests/package/check_deb.sh dist build/package/check-deb "$version" "$deb_version"
bash tests/package/check_zip.sh "dist/VelmoranthHttp-$zip_version-win64.zip" build/package/check-zip \
  "$zip_version"
echo "packages: checked"
