#!/usr/bin/env bash
# Checks the Windows zip that scripts/package.sh made: its file list (LICENSE beside the
# README), the ten functions in both import libraries and in the DLL's export table, then links
# a C host (zip_host.c) against the MSVC-style import library with the MinGW tools and runs it
# under Wine, in a fresh prefix of its own, against the local test server.
#
# Usage: check_zip.sh ZIP WORK_DIR VERSION
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
zip=$1
work=$2
version=$3
fail() { echo "check_zip: $*" >&2; exit 1; }
mingw=x86_64-w64-mingw32
cc=$(command -v $mingw-gcc-win32 || command -v $mingw-gcc) || fail "no mingw-w64 gcc"
functions="HttpClearCookies HttpClose HttpGet HttpGetCookies HttpGetLastError HttpGetLocation
HttpInit HttpPost HttpSetCookies HttpSetUserAgent"
functions=$(tr ' ' '\n' <<<"$functions")

rm -rf "$work" && mkdir -p "$work"
work=$(cd "$work" && pwd)
python3 -m zipfile -e "$zip" "$work"
top=$work/VelmoranthHttp-$version-win64
[ -d "$top" ] || fail "the zip has no folder VelmoranthHttp-$version-win64"
expected="CHANGELOG.md
LICENSE
README.md
bin/VelmoranthHttp.dll
include/VelmoranthHttp.h
lib/VelmoranthHttp.def
lib/VelmoranthHttp.dll.a
lib/VelmoranthHttp.lib"
listed=$(cd "$work" && find . -type f | sed "s|^\./VelmoranthHttp-$version-win64/||" | sort)
[ "$listed" = "$expected" ] || fail "the zip holds:
$listed"
cmp -s "$top/include/VelmoranthHttp.h" "$repo/include/VelmoranthHttp.h" || fail "header differs"
cmp -s "$top/LICENSE" "$repo/LICENSE" || fail "LICENSE differs"

# The ten import symbols in each import library, and the ten names the DLL exports.
for implib in VelmoranthHttp.lib VelmoranthHttp.dll.a; do
    imports=$($mingw-nm "$top/lib/$implib" | awk '$3 ~ /^__imp_/ {sub(/^__imp_/, "", $3); print $3}' |
        sort)
    [ "$imports" = "$functions" ] || fail "$implib imports:
$imports"
done
exports=$($mingw-objdump -p "$top/bin/VelmoranthHttp.dll" |
    awk '/\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && NF == 0 {on = 0} on {print $NF}' |
    sort)
[ "$exports" = "$functions" ] || fail "the DLL exports:
$exports"

# A host linked through the MSVC-style import library only; its import table names the DLL
# and all ten functions.
mkdir -p "$work/run"
"$cc" -Wall -Wextra -Werror -O2 -static -I"$top/include" -o "$work/run/zip_host.exe" \
    "$here/zip_host.c" "$top/lib/VelmoranthHttp.lib"
host_imports=$($mingw-objdump -p "$work/run/zip_host.exe" |
    awk '/DLL Name:/ {on = ($3 == "VelmoranthHttp.dll"); next} on && $NF ~ /^Http/ {print $NF}' |
    sort)
[ "$host_imports" = "$functions" ] || fail "zip_host.exe imports from VelmoranthHttp.dll:
$host_imports"
cp "$top/bin/VelmoranthHttp.dll" "$work/run/"

# Under Wine, in a private quiet prefix with no Mono or Gecko installers; its wineserver is
# ended on the way out.
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true' EXIT
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot --init </dev/null >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; fail "wineboot"; }
python3 "$repo/tests/server/run_with_server.py" -- wine "$work/run/zip_host.exe" ||
    fail "zip_host.exe failed under Wine"
echo "check_zip: the zip holds what it should, and a host linked with VelmoranthHttp.lib runs under Wine"
