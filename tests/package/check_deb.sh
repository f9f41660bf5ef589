#!/usr/bin/env bash
# Checks the Debian packages that scripts/package.sh made: their control fields, control
# archives (triggers and symbols, no maintainer scripts), file lists and man pages, then unpacks
# them (dpkg-deb -x: nothing is installed on this machine) into a scratch folder, checks the
# copyright file and both changelogs each carries, the library's hardening and sections and
# the compressed manual pages, builds examples/fetch.c against them with pkg-config and with
# CMake's find_package, and runs both builds through tests/host/check_fetch.py against the
# local test server. lintian is scripts/test-packages.sh's part.
#
# Usage: check_deb.sh DIST_DIR WORK_DIR VERSION DEBIAN_VERSION   (e.g. 1.2.0 and 1.2.0-1)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
dist=$(cd "$1" && pwd)
work=$2
version=$3
deb_version=$4
export LC_ALL=C
fail() { echo "check_deb: $*" >&2; exit 1; }

arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
runtime=$dist/libvelmoranthhttp1_${deb_version}_${arch}.deb
dev=$dist/libvelmoranthhttp-dev_${deb_version}_${arch}.deb
[ -f "$runtime" ] || fail "no $runtime"
[ -f "$dev" ] || fail "no $dev"
lib=usr/lib/$multiarch

# Control fields: names, version, the runtime's libcurl and libidn2 dependencies, the
# development package tied to the runtime of its own version, both installable beside the same
# packages of other architectures, and the shlibs entry that hosts' packages depend on.
expect_field() {
    local got
    got=$(dpkg-deb -f "$1" "$2")
    [ "$got" = "$3" ] || fail "$(basename "$1"): $2 is '$got', expected '$3'"
}
expect_field "$runtime" Package libvelmoranthhttp1
expect_field "$runtime" Version "$deb_version"
expect_field "$runtime" Architecture "$arch"
expect_field "$dev" Package libvelmoranthhttp-dev
# scripts/test-packages.sh leaves VH_PACKAGE_MAINTAINER at its default.
maintainer="VelmoranthHttp developers <maintainers@velmoranthhttp.invalid>"
for deb in "$runtime" "$dev"; do
    expect_field "$deb" Maintainer "$maintainer"
    expect_field "$deb" Multi-Arch same
    expect_field "$deb" Source velmoranthhttp
done
expect_field "$dev" Version "$deb_version"
expect_field "$dev" Depends "libvelmoranthhttp1 (= $deb_version)"
depends=$(dpkg-deb -f "$runtime" Depends)
grep -Eq '(^|, )libcurl4 \(>= [0-9.]+\)(,|$)' <<<"$depends" ||
    fail "the runtime package does not depend on libcurl4: '$depends'"
# The library converts host names with libidn2 itself (idna.cpp).
grep -Eq '(^|, )libidn2-0 \(>= [0-9.]+\)(,|$)' <<<"$depends" ||
    fail "the runtime package does not depend on libidn2-0: '$depends'"
shlibs=$(dpkg-deb -I "$runtime" shlibs)
[ "$shlibs" = "libVelmoranthHttp 1 libvelmoranthhttp1 (>= $deb_version)" ] ||
    fail "runtime shlibs is '$shlibs'"

# Control archives: no maintainer scripts in either (ldconfig runs through libc's trigger).
members() { dpkg-deb --ctrl-tarfile "$1" | tar -t | sed -n 's|^\./\(.\)|\1|p' | sort | tr '\n' ' '; }
[ "$(members "$runtime")" = "control md5sums shlibs symbols triggers " ] ||
    fail "runtime control archive: $(members "$runtime")"
[ "$(members "$dev")" = "control md5sums " ] || fail "development control archive: $(members "$dev")"
triggers=$(dpkg-deb -I "$runtime" triggers | sed '/^#/d; /^[[:space:]]*$/d')
[ "$triggers" = "activate-noawait ldconfig" ] || fail "runtime triggers: '$triggers'"

# File lists (directories and manual pages aside; the pages are checked below): the two
# packages share no file.
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ && $6 !~ /^\.\/usr\/share\/man\// {print $6}' | sort; }
expected_runtime="./$lib/libVelmoranthHttp.so.1
./$lib/libVelmoranthHttp.so.$version
./usr/share/doc/libvelmoranthhttp1/changelog.Debian.gz
./usr/share/doc/libvelmoranthhttp1/changelog.gz
./usr/share/doc/libvelmoranthhttp1/copyright"
expected_dev="./usr/include/VelmoranthHttp.h
./$lib/cmake/VelmoranthHttp/VelmoranthHttpConfig.cmake
./$lib/cmake/VelmoranthHttp/VelmoranthHttpConfigVersion.cmake
./$lib/cmake/VelmoranthHttp/VelmoranthHttpTargets-release.cmake
./$lib/cmake/VelmoranthHttp/VelmoranthHttpTargets.cmake
./$lib/libVelmoranthHttp.so
./$lib/pkgconfig/VelmoranthHttp.pc
./usr/share/doc/libvelmoranthhttp-dev/changelog.Debian.gz
./usr/share/doc/libvelmoranthhttp-dev/changelog.gz
./usr/share/doc/libvelmoranthhttp-dev/copyright"
[ "$(files "$runtime")" = "$expected_runtime" ] || fail "runtime files:
$(files "$runtime")"
[ "$(files "$dev")" = "$expected_dev" ] || fail "development files:
$(files "$dev")"
# The manual pages: one for each function and the overview, compressed, in the -dev package only.
pages() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ && $6 ~ /^\.\/usr\/share\/man\// {print $6}' | sort; }
expected_pages=""
for page in HttpClearCookies HttpClose HttpGet HttpGetCookies HttpGetLastError HttpGetLocation \
    HttpInit HttpPost HttpSetCookies HttpSetUserAgent VelmoranthHttp; do
    expected_pages+="./usr/share/man/man3/$page.3.gz"$'\n'
done
[ "$(pages "$dev")"$'\n' = "$expected_pages" ] || fail "development man pages:
$(pages "$dev")"
[ -z "$(pages "$runtime")" ] || fail "runtime man pages: $(pages "$runtime")"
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

# gzip header: ID1 ID2 CM FLG MTIME(4); no flags (no name) and a zero time, so the same input
# gives the same bytes in every build.
expect_plain_gzip() {
    local header
    header=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
    [ "$header" = 1f8b080000000000 ] || fail "${1#"$root"/} has the gzip header $header"
}

# Each package's copyright file: Debian's machine-readable format, one "Files: *" stanza with
# LICENSE's copyright holder and LICENSE's text under the format's name for MIT (Expat), and
# a comment naming MIT for whoever searches for that. The changelog is CHANGELOG.md, gzipped
# plainly; changelog.Debian.gz has one entry per dated release of CHANGELOG.md, the newest
# the package's own version and the older ones their first packaging (-1), each from the
# Maintainer.
releases=$(sed -En 's/^## ([0-9.]+) \(([0-9]{4}-[0-9]{2}-[0-9]{2})\)$/\1 \2/p' \
    "$repo/CHANGELOG.md")
[ "$(head -n 1 <<<"$releases" | cut -d' ' -f1)" = "$version" ] ||
    fail "CHANGELOG.md's newest dated release is not $version: $releases"
releases=$(awk -v newest="$deb_version" 'NR == 1 {print newest, $2; next} {print $1 "-1", $2}' \
    <<<"$releases")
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
    expect_plain_gzip "$doc/changelog.gz"
    expect_plain_gzip "$doc/changelog.Debian.gz"
    # One stanza per entry: Source, Version, Maintainer, Date, ...
    stanzas=$(gzip -dc "$doc/changelog.Debian.gz" |
        dpkg-parsechangelog -l - --all --format rfc822)
    entries=$(awk '/^Version: / {v = $2} /^Date: / {sub(/^Date: /, ""); print v "\t" $0}' \
        <<<"$stanzas" | while IFS=$'\t' read -r v d; do echo "$v $(date -u -d "$d" +%F)"; done)
    [ "$entries" = "$releases" ] || fail "$package: changelog.Debian.gz has the entries
$entries"
    got=$(sed -n 's/^Maintainer: //p' <<<"$stanzas" | sort -u)
    [ "$got" = "$maintainer" ] || fail "$package: changelog.Debian.gz is signed by '$got'"
    got=$(sed -n 's/^Source: //p' <<<"$stanzas" | sort -u)
    [ "$got" = velmoranthhttp ] || fail "$package: changelog.Debian.gz names the source '$got'"
done

# Manual pages: each one compressed as above, each link to a compressed page.
if [ -d "$root/usr/share/man" ]; then
    while IFS= read -r -d '' page; do
        case $page in
        *.gz) [ -L "$page" ] || expect_plain_gzip "$page" ;;
        *) fail "${page#"$root"/} is not compressed" ;;
        esac
        [ ! -L "$page" ] || [ -f "$page" ] || fail "${page#"$root"/} links to no page"
    done < <(find "$root/usr/share/man" ! -type d -print0)
fi

soname=$(objdump -p "$root/$lib/libVelmoranthHttp.so.$version" | awk '/SONAME/ {print $2}')
[ "$soname" = libVelmoranthHttp.so.1 ] || fail "SONAME is '$soname'"
[ "$(readlink "$root/$lib/libVelmoranthHttp.so")" = libVelmoranthHttp.so.1 ] ||
    fail "the development link does not name libVelmoranthHttp.so.1"

# The library as Debian builds one: no .comment section, linked with relro and bind-now, and
# compiled with the stack protector and fortified string functions (it calls their checking
# forms).
library=$root/$lib/libVelmoranthHttp.so.$version
! readelf -SW "$library" | grep -q ' \.comment ' || fail "the library has a .comment section"
readelf -lW "$library" | grep -q GNU_RELRO || fail "the library has no relro segment"
readelf -dW "$library" | grep -Eq 'FLAGS.* BIND_NOW|FLAGS_1.* NOW' || fail "the library is not bind-now"
undefined=$(nm -D --undefined-only "$library" | awk '{print $2}')
grep -q '^__stack_chk_fail' <<<"$undefined" || fail "the library has no stack protector"
grep -E '^__[a-z0-9_]+_chk(@|$)' <<<"$undefined" | grep -qv '^__stack_chk' ||
    fail "the library calls no fortified function"

# The symbols file: the library's soname and package, then exactly the functions the library
# exports, each unversioned (@Base) with the release it came in, none later than this one.
symbols=$(dpkg-deb -I "$runtime" symbols)
[ "$(head -n 1 <<<"$symbols")" = "libVelmoranthHttp.so.1 libvelmoranthhttp1 #MINVER#" ] ||
    fail "symbols file starts with '$(head -n 1 <<<"$symbols")'"
exported=$(nm -D --defined-only "$library" | awk '$2 == "T" {print $3}' | sort)
listed=$(sed -n 's/^ \([A-Za-z_]*\)@Base .*/\1/p' <<<"$symbols" | sort)
[ "$listed" = "$exported" ] && [ "$(wc -l <<<"$exported")" = 10 ] ||
    fail "the symbols file lists
$listed
the library exports
$exported"
while read -r symbol since; do
    dpkg --compare-versions "$since" le "$version" ||
        fail "symbols file: $symbol since $since, after $version"
done < <(sed -n 's/^ \([A-Za-z_]*@Base\) \([0-9.]*\)$/\1 \2/p' <<<"$symbols")
[ "$(grep -c '^ ' <<<"$symbols")" = 10 ] || fail "symbols file: not one line per function"

# pkg-config, with the unpacked .pc as the only one it sees. The file names the install
# prefix, /usr, so as installed its folders are the system's and pkg-config leaves them out
# of the flags; here PKG_CONFIG_SYSROOT_DIR puts the unpacked tree in front of them.
export PKG_CONFIG_LIBDIR=$root/$lib/pkgconfig
unset PKG_CONFIG_PATH PKG_CONFIG_ALLOW_SYSTEM_LIBS PKG_CONFIG_ALLOW_SYSTEM_CFLAGS
pc=$root/$lib/pkgconfig/VelmoranthHttp.pc
grep -qx 'prefix=/usr' "$pc" || fail "the .pc names the prefix $(grep '^prefix=' "$pc")"
[ "$(pkg-config --modversion VelmoranthHttp)" = "$version" ] || fail "pkg-config version"
grep -qx 'License: MIT' "$pc" || fail "the .pc names no licence"
validate=$(pkg-config --validate VelmoranthHttp 2>&1) && [ -z "$validate" ] ||
    fail "pkg-config --validate: $validate"
flags=$(pkg-config --cflags --libs VelmoranthHttp | xargs)
[ "$flags" = "-lVelmoranthHttp" ] || fail "as installed, pkg-config gives '$flags'"
export PKG_CONFIG_SYSROOT_DIR=$root
flags=$(pkg-config --cflags --libs VelmoranthHttp | xargs)
[ "$flags" = "-I$root/usr/include -L$root/$lib -lVelmoranthHttp" ] ||
    fail "in the unpacked tree, pkg-config gives '$flags'"
# shellcheck disable=SC2046
cc -Wall -Wextra -Werror -o "$work/fetch-pkg-config" "$repo/examples/fetch.c" \
    $(pkg-config --cflags --libs VelmoranthHttp)

# find_package of exactly this version, with the unpacked /usr as the only prefix it adds,
# through the consumer project check_install.sh builds too.
cmake -S "$here/consumer" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$root/usr" \
    -DFETCH_SOURCE="$repo/examples/fetch.c" -DVELMORANTH_VERSION="$version" \
    -DVELMORANTH_EXACT=ON \
    -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >/dev/null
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
