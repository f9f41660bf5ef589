#!/usr/bin/env bash
# Makes the release packages into dist/, from fresh Release builds in build/package/:
#   libvelmoranthhttp1_<version>-1_<arch>.deb    the shared library (Linux)
#   libvelmoranthhttp-dev_<version>-1_<arch>.deb header, .so link, CMake package, pkg-config
#                                                file, man pages (section 3)
#                                                (each .deb with its copyright, changelog.gz and
#                                                changelog.Debian.gz in /usr/share/doc/<package>/)
#   VelmoranthHttp-<version>-win64.zip           the DLL, its import libraries (MinGW and MSVC),
#                                                the .def, the header, a README for Windows,
#                                                docs/api.md, docs/hosts.md, the examples,
#                                                CHANGELOG and LICENSE
# The Linux build uses the /usr prefix, so the library goes into the multiarch folder
# (/usr/lib/<triplet>), and is compiled and linked with Debian's hardening flags
# (dpkg-buildflags with DEB_BUILD_MAINT_OPTIONS=hardening=+all: fortify, stack protector,
# relro and bind-now); the mingw-w64 build of the DLL gets none of them. CPack's post-build
# step finishes each .deb (cmake/debian/finish_deb.sh). scripts/test-packages.sh checks what
# this makes.
#
# Arguments are added to the Linux configure: a packager names themself in the Debian packages'
# Maintainer field with -DVH_PACKAGE_MAINTAINER="Name <address>".
#
# Compiler launchers (ccache) come from CMAKE_C_COMPILER_LAUNCHER/CMAKE_CXX_COMPILER_LAUNCHER
# in the environment, as CMake reads them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# dpkg-dev and file: CPack reads the library's dependencies with dpkg-shlibdeps. python3: the
# man pages of the -dev package are made from docs/api.md.
scripts/install-deps.sh cmake make g++ pkg-config libcurl4-openssl-dev libidn2-dev libssl-dev dpkg-dev \
  file python3 g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64

rm -rf build/package dist
mkdir -p dist

# CMake reads CFLAGS, CXXFLAGS and LDFLAGS from the environment at the first configure, and no
# CPPFLAGS: the preprocessor flags (_FORTIFY_SOURCE) go in front of both compilers' flags.
buildflag() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
CFLAGS="$(buildflag CPPFLAGS) $(buildflag CFLAGS)" \
  CXXFLAGS="$(buildflag CPPFLAGS) $(buildflag CXXFLAGS)" LDFLAGS="$(buildflag LDFLAGS)" \
  cmake -S . -B build/package/linux -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DVH_BUILD_TESTS=OFF -DVH_BUILD_EXAMPLES=OFF -DVH_MAN_PAGES=ON "$@"
cmake --build build/package/linux -j"$(nproc)"
cpack --config build/package/linux/CPackConfig.cmake -B "$root/build/package/linux/out"

scripts/build-windows-dll.sh build/package/windows -DCMAKE_BUILD_TYPE=Release
cpack --config build/package/windows/CPackConfig.cmake -B "$root/build/package/windows/out"

cp build/package/linux/out/*.deb build/package/windows/out/*.zip dist/
echo "Packages in $root/dist:"
ls -l dist
