#!/usr/bin/env bash
# Checks the Windows zip that scripts/package.sh made: its file list, that it stands alone (its
# README is the one written for Windows, and every relative link of its Markdown documents
# resolves inside it: check_links.py), the CompanyName and LegalCopyright of the DLL's version
# resource, the ten functions in both import libraries and in the DLL's export table; then
# links a C host (zip_host.c) against the MSVC-style import library with the MinGW tools and
# runs it under Wine, in a fresh prefix of its own, against the local test server, and links
# it once more the MinGW way the README gives (-L lib -lVelmoranthHttp).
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
# The examples are copied as they are; the Markdown documents are checked by their links.
copies="LICENSE
examples/csharp/Fetch.cs
examples/csharp/VelmoranthHttp.cs
examples/csharp/fetch.exe.config
examples/fetch.c
examples/pascal/fetch.pas
examples/pascal/velmoranthhttp.pas
examples/python/fetch.py
examples/python/velmoranth.py
include/VelmoranthHttp.h"
expected=$(printf '%s\n' $copies CHANGELOG.md README.md bin/VelmoranthHttp.dll docs/api.md \
    docs/hosts.md lib/VelmoranthHttp.def lib/VelmoranthHttp.dll.a lib/VelmoranthHttp.lib | sort)
listed=$(cd "$work" && find . -type f | sed "s|^\./VelmoranthHttp-$version-win64/||" | sort)
[ "$listed" = "$expected" ] || fail "the zip holds:
$listed"
for file in $copies; do
    cmp -s "$top/$file" "$repo/$file" || fail "$file differs from the source tree's"
done
cmp -s "$top/lib/VelmoranthHttp.def" "$repo/src/platform/windows/VelmoranthHttp.def" ||
    fail "lib/VelmoranthHttp.def differs from the source tree's"

# The README is the one written for Windows, and the documents stand alone.
[ "$(head -n 1 "$top/README.md")" = "# VelmoranthHttp for Windows x64" ] ||
    fail "README.md is not the Windows README: $(head -n 1 "$top/README.md")"
python3 "$here/check_links.py" "$top" || fail "links of the zip's documents lead outside it"

# CompanyName and LegalCopyright in the DLL's version resource (UTF-16 strings: each key is
# followed by its value), the copyright as LICENSE states it.
copyright=$(sed -n 's/^\(Copyright (c) .*\)$/\1/p' "$repo/LICENSE")
resource=$(strings -el "$top/bin/VelmoranthHttp.dll")
value_of() { awk -v key="$1" 'found {print; exit} $0 == key {found = 1}' <<<"$resource"; }
[ "$(value_of CompanyName)" = "VelmoranthHttp developers" ] ||
    fail "CompanyName is '$(value_of CompanyName)'"
[ -n "$copyright" ] && [ "$(value_of LegalCopyright)" = "$copyright" ] ||
    fail "LegalCopyright is '$(value_of LegalCopyright)', LICENSE says '$copyright'"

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

# The README's MinGW line (without -static, under which ld takes only archives and .lib
# files): -L lib -lVelmoranthHttp takes lib/VelmoranthHttp.dll.a.
"$cc" -Wall -Wextra -Werror -O2 -I"$top/include" -o "$work/run/zip_host_mingw.exe" \
    "$here/zip_host.c" -L"$top/lib" -lVelmoranthHttp -Wl,--trace >"$work/mingw-link.log" ||
    { cat "$work/mingw-link.log" >&2; fail "the README's MinGW link fails"; }
grep -q 'lib/VelmoranthHttp\.dll\.a' "$work/mingw-link.log" ||
    fail "-lVelmoranthHttp did not take lib/VelmoranthHttp.dll.a: $(grep -i velmoranth "$work/mingw-link.log")"
mingw_imports=$($mingw-objdump -p "$work/run/zip_host_mingw.exe" |
    awk '/DLL Name:/ {on = ($3 == "VelmoranthHttp.dll"); next} on && $NF ~ /^Http/ {print $NF}' |
    sort)
[ "$mingw_imports" = "$functions" ] || fail "zip_host_mingw.exe imports from VelmoranthHttp.dll:
$mingw_imports"

# Under Wine, in a private quiet prefix with no Mono or Gecko installers; its wineserver is
# ended on the way out.
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true' EXIT
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot --init </dev/null >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; fail "wineboot"; }
python3 "$repo/tests/server/run_with_server.py" -- wine "$work/run/zip_host.exe" ||
    fail "zip_host.exe failed under Wine"
echo "check_zip: the zip holds what it should and stands alone, and a host linked with VelmoranthHttp.lib runs under Wine"
