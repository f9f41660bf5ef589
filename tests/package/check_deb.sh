#!/usr/bin/env bash
# Checks the Debian packages that scripts/package.sh made: their control fields and file lists
# (the man pages among them), then unpacks them (dpkg-deb -x: nothing is installed on this machine) into a scratch folder,
# checks the copyright file and changelog each carries, builds examples/fetch.c against them
# with pkg-config and with CMake's find_package, and runs both builds through
# tests/host/check_fetch.py against the local test server.
#
# Usage: check_deb.sh DIST_DIR WORK_DIR VERSION
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
dist=$(cd "$1" && pwd)
work=$2
version=$3
export LC_ALL=C
fail() { echo "check_deb: $*" >&2; exit 1; }

arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
runtime=$dist/libvelmoranthhttp1_${version}_${arch}.deb
dev=$dist/libvelmoranthhttp-dev_${version}_${arch}.deb
[ -f "$runtime" ] || fail "no $runtime"
[ -f "$dev" ] || fail "no $dev"
lib=usr/lib/$multiarch

# Control fields: names, version, the runtime's libcurl dependency, the development package
# tied to the runtime of its own version, and the shlibs entry that hosts' packages depend on.
expect_field() {
    local got
    got=$(dpkg-deb -f "$1" "$2")
    [ "$got" = "$3" ] || fail "$(basename "$1"): $2 is '$got', expected '$3'"
}
expect_field "$runtime" Package libvelmoranthhttp1
expect_field "$runtime" Version "$version"
expect_field "$runtime" Architecture "$arch"
expect_field "$dev" Package libvelmoranthhttp-dev
# scripts/test-packages.sh leaves VH_PACKAGE_MAINTAINER at its default.
for deb in "$runtime" "$dev"; do expect_field "$deb" Maintainer "VelmoranthHttp developers"; done
expect_field "$dev" Version "$version"
expect_field "$dev" Depends "libvelmoranthhttp1 (= $version)"
depends=$(dpkg-deb -f "$runtime" Depends)
grep -Eq '(^|, )libcurl4 \(>= [0-9.]+\)(,|$)' <<<"$depends" ||
    fail "the runtime package does not depend on libcurl4: '$depends'"
shlibs=$(dpkg-deb -I "$runtime" shlibs)
[ "$shlibs" = "libVelmoranthHttp 1 libvelmoranthhttp1 (>= $version)" ] ||
    fail "runtime shlibs is '$shlibs'"

# File lists (directories aside): the two packages share no file.
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sort; }
expected_runtime="./$lib/libVelmoranthHttp.so.1
./$lib/libVelmoranthHttp.so.$version
./usr/share/doc/libvelmoranthhttp1/changelog.gz
./usr/share/doc/libvelmoranthhttp1/copyright"
expected_dev="./usr/include/VelmoranthHttp.h
./$lib/cmake/VelmoranthHttp/VelmoranthHttpConfig.cmake
./$lib/cmake/VelmoranthHttp/VelmoranthHttpConfigVersion.cmake
./$lib/cmake/VelmoranthHttp/VelmoranthHttpTargets-release.cmake
./$lib/cmake/VelmoranthHttp/VelmoranthHttpTargets.cmake
./$lib/libVelmoranthHttp.so
./$lib/pkgconfig/VelmoranthHttp.pc
./usr/share/doc/libvelmoranthhttp-dev/changelog.gz
./usr/share/doc/libvelmoranthhttp-dev/copyright"
# A man page for each function, and the overview.
for page in HttpClearCookies HttpClose HttpGet HttpGetCookies HttpGetLastError HttpGetLocation \
    HttpInit HttpPost HttpSetCookies HttpSetUserAgent VelmoranthHttp; do
    expected_dev+=$'\n'"./usr/share/man/man3/$page.3"
done
[ "$(files "$runtime")" = "$expected_runtime" ] || fail "runtime files:
$(files "$runtime")"
[ "$(files "$dev")" = "$expected_dev" ] || fail "development files:
$(files "$dev")"
# The documentation files are plain files owned by root, readable by all.
for deb in "$runtime" "$dev"; do
    odd=$(dpkg-deb -c "$deb" | awk '$6 ~ /^\.\/usr\/share\/doc\// && $1 !~ /^d/ &&
        ($1 != "-rw-r--r--" || $2 != "root/root") {print $1, $2, $6}')
    [ -z "$odd" ] || fail "$(basename "$deb"): $odd"
done

# Unpacked side by side, as installing both would lay them out.
rm -rf "$work" && mkdir -p "$work"
work=$(cd "$work" && pwd)
root=$work/root
dpkg-deb -x "$runtime" "$root"
dpkg-deb -x "$dev" "$root"
# man finds the development package's pages as `man HttpGet` would once it is installed.
if command -v man >/dev/null; then
    found=$(MANPATH=$root/usr/share/man man -w HttpGet) || fail "man -w HttpGet found nothing"
    case $found in
        "$root/usr/share/man/man3/HttpGet.3" | "$root/usr/share/man/man3/HttpGet.3.gz") ;;
        *) fail "man -w HttpGet: $found" ;;
    esac
fi

# A library that holds the shared trust store links OpenSSL's libssl: dpkg-shlibdeps must then
# have made the runtime package depend on its package.
if objdump -p "$root/$lib/libVelmoranthHttp.so.1" | grep -q 'NEEDED *libssl\.so\.3$'; then
    grep -Eq '(^|, )libssl3(t64)? \(>= [0-9.]+\)(,|$)' <<<"$depends" ||
        fail "the library links libssl.so.3, the runtime package does not depend on libssl3:" \
            "'$depends'"
fi

# Each package's copyright file: Debian's machine-readable format, one "Files: *" stanza with
# LICENSE's copyright holder and LICENSE's text under the format's name for MIT (Expat), and
# a comment naming MIT for whoever searches for that. The changelog is CHANGELOG.md, gzipped
# with no name and no time stamp in its header (the same bytes from every build).
license_text=$(sed '1,/^Copyright (c) /d' "$repo/LICENSE" | sed '1{/^$/d}')
holder=$(sed -n 's/^Copyright (c) //p' "$repo/LICENSE")
[ -n "$holder" ] && [ -n "$license_text" ] || fail "LICENSE has no copyright line and text"
for package in libvelmoranthhttp1 libvelmoranthhttp-dev; do
    doc=$root/usr/share/doc/$package
    copyright=$doc/copyright
    [ "$(head -n 1 "$copyright")" = \
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
        fail "$package: copyright has no Format line first"
    grep -qx 'Upstream-Name: VelmoranthHttp' "$copyright" || fail "$package: no Upstream-Name"
    grep -q 'SPDX identifier MIT' "$copyright" || fail "$package: copyright does not name MIT"
    [ "$(grep -c '^Files:' "$copyright")" = 1 ] && grep -qx 'Files: \*' "$copyright" ||
        fail "$package: copyright is not one 'Files: *' stanza"
    grep -qxF "Copyright: $holder" "$copyright" || fail "$package: copyright holder"
    # The licence field: "License: Expat", then the text indented by one space, " ." for a
    # blank line, up to the end of the stanza.
    got=$(awk '/^License: / {on = ($0 == "License: Expat"); next}
               on && /^ / {print ($0 == " .") ? "" : substr($0, 2); next} {on = 0}' "$copyright")
    [ "$got" = "$license_text" ] || fail "$package: the copyright file's licence text is:
$got"
    cmp -s <(gzip -dc "$doc/changelog.gz") "$repo/CHANGELOG.md" ||
        fail "$package: changelog.gz is not CHANGELOG.md"
    # gzip header: ID1 ID2 CM FLG MTIME(4); no flags (no name) and a zero time.
    header=$(od -An -tx1 -N8 "$doc/changelog.gz" | tr -d ' \n')
    [ "$header" = 1f8b080000000000 ] || fail "$package: changelog.gz header is $header"
done

soname=$(objdump -p "$root/$lib/libVelmoranthHttp.so.$version" | awk '/SONAME/ {print $2}')
[ "$soname" = libVelmoranthHttp.so.1 ] || fail "SONAME is '$soname'"
[ "$(readlink "$root/$lib/libVelmoranthHttp.so")" = libVelmoranthHttp.so.1 ] ||
    fail "the development link does not name libVelmoranthHttp.so.1"

# pkg-config, with the unpacked .pc as the only one it sees.
export PKG_CONFIG_LIBDIR=$root/$lib/pkgconfig
unset PKG_CONFIG_PATH
[ "$(pkg-config --modversion VelmoranthHttp)" = "$version" ] || fail "pkg-config version"
grep -qx 'License: MIT' "$root/$lib/pkgconfig/VelmoranthHttp.pc" || fail "the .pc names no licence"
validate=$(pkg-config --validate VelmoranthHttp 2>&1) && [ -z "$validate" ] ||
    fail "pkg-config --validate: $validate"
# shellcheck disable=SC2046
cc -Wall -Wextra -Werror -o "$work/fetch-pkg-config" "$repo/examples/fetch.c" \
    $(pkg-config --cflags --libs VelmoranthHttp)

# find_package, with the unpacked /usr as the only prefix it adds.
cmake -S "$here/fetch_consumer" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$root/usr" \
    -DFETCH_SOURCE="$repo/examples/fetch.c" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >/dev/null
found=$(sed -n 's/^VelmoranthHttp_DIR:PATH=//p' "$work/cmake-build/CMakeCache.txt")
[ "$found" = "$root/$lib/cmake/VelmoranthHttp" ] || fail "find_package found '$found'"
cmake --build "$work/cmake-build" >/dev/null

# Both programs run with the unpacked library, and do what the README shows.
export LD_LIBRARY_PATH=$root/$lib
for program in "$work/fetch-pkg-config" "$work/cmake-build/fetch"; do
    loaded=$(ldd "$program" | awk '$1 == "libVelmoranthHttp.so.1" {print $3}')
    [ "$loaded" = "$root/$lib/libVelmoranthHttp.so.1" ] ||
        fail "$program loads '$loaded', not the unpacked library"
    python3 "$repo/tests/server/run_with_server.py" --tls-dir "$work/tls" -- \
        python3 "$repo/tests/host/check_fetch.py" "$program" || fail "$program failed"
done
echo "check_deb: both packages unpack, and fetch builds and runs with pkg-config and find_package"
