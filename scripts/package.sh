#!/usr/bin/env bash
# Makes the release packages into dist/, from fresh Release builds in build/package/:
#   libvelmoranthhttp1_<version>_<arch>.deb      the shared library (Linux)
#   libvelmoranthhttp-dev_<version>_<arch>.deb   header, .so link, CMake package, pkg-config file
#                                                (each .deb with its copyright and changelog.gz
#                                                in /usr/share/doc/<package>/)
#   VelmoranthHttp-<version>-win64.zip           the DLL, its import libraries (MinGW and MSVC),
#                                                the .def, the header, a README for Windows,
#                                                docs/api.md, docs/hosts.md, the examples,
#                                                CHANGELOG and LICENSE
# The Linux build uses the /usr prefix, so the library goes into the multiarch folder
# (/usr/lib/<triplet>). scripts/test-packages.sh checks what this makes.
#
# Arguments are added to the Linux configure: a packager names themself in the Debian packages'
# Maintainer field with -DVH_PACKAGE_MAINTAINER="Name <address>".
#
# Compiler launchers (ccache) come from CMAKE_C_COMPILER_LAUNCHER/CMAKE_CXX_COMPILER_LAUNCHER
# in the environment, as CMake reads them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# dpkg-dev and file: CPack reads the library's dependencies with dpkg-shlibdeps.
scripts/install-deps.sh cmake make g++ pkg-config libcurl4-openssl-dev libssl-dev dpkg-dev file \
  g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64

rm -rf build/package dist
mkdir -p dist

cmake -S . -B build/package/linux -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DVH_BUILD_TESTS=OFF -DVH_BUILD_EXAMPLES=OFF "$@"
cmake --build build/package/linux -j"$(nproc)"
cpack --config build/package/linux/CPackConfig.cmake -B "$root/build/package/linux/out"

scripts/build-windows-dll.sh build/package/windows -DCMAKE_BUILD_TYPE=Release
cpack --config build/package/windows/CPackConfig.cmake -B "$root/build/package/windows/out"

cp build/package/linux/out/*.deb build/package/windows/out/*.zip dist/
echo "Packages in $root/dist:"
ls -l dist
