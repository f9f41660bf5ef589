#!/usr/bin/env bash
# Installs the build tree into a scratch prefix and builds a host program against it twice:
# with find_package(VelmoranthHttp MAJOR.0) through the consumer project beside this script
# (the one check_deb.sh builds too; an older minor must be accepted) and with pkg-config. Both
# must run. man finds each man page under the prefix. CTest runs it as library_install_package.
# Usage: check_install.sh BUILD_DIR WORK_DIR VERSION
set -euo pipefail
build=$1
work=$2
version=$3
here=$(cd "$(dirname "$0")" && pwd)
prefix=$work/prefix
rm -rf "$work" && mkdir -p "$work"

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libVelmoranthHttp.so' | head -n 1)")
test -f "$prefix/include/VelmoranthHttp.h"
test -L "$libdir/libVelmoranthHttp.so"
test -L "$libdir/libVelmoranthHttp.so.1"
test -f "$libdir/libVelmoranthHttp.so.$version"
soname=$(objdump -p "$libdir/libVelmoranthHttp.so.$version" | awk '/SONAME/ {print $2}')
[ "$soname" = "libVelmoranthHttp.so.1" ] || { echo "SONAME is '$soname'"; exit 1; }

expected="WinHTTP error: 0 (0x00000000)"

# CMake package.
# A project written for release MAJOR.0 finds this later minor release.
older_minor=${version%%.*}.0
cmake -S "$here/consumer" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DVELMORANTH_VERSION="$older_minor" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
out=$("$work/cmake-build/consumer")
[ "$out" = "$expected" ] || { echo "find_package consumer printed '$out'"; exit 1; }

# pkg-config.
# The .pc file finds the prefix from its own place: the tree still works when moved.
grep -q '^prefix=${pcfiledir}/' "$libdir/pkgconfig/VelmoranthHttp.pc" ||
    { echo "the installed .pc names a fixed prefix"; exit 1; }
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion VelmoranthHttp)" = "$version" ]
# shellcheck disable=SC2046
cc -o "$work/pc-consumer" "$here/consumer/consumer.c" $(pkg-config --cflags --libs VelmoranthHttp)
out=$(LD_LIBRARY_PATH=$libdir "$work/pc-consumer")
[ "$out" = "$expected" ] || { echo "pkg-config consumer printed '$out'"; exit 1; }
# The man pages, where the build made them: each one found by man under the prefix.
if [ -d "$build/man/man3" ] && command -v man >/dev/null; then
  for page in "$build"/man/man3/*.3; do
    name=$(basename "$page" .3)
    found=$(MANPATH=$prefix/share/man man -w "$name" 2>/dev/null || true)
    [ "$found" = "$prefix/share/man/man3/$name.3" ] || { echo "man -w $name: '$found'"; exit 1; }
  done
fi
echo "installed package works with find_package and pkg-config"
