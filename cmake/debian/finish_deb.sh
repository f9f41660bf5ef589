#!/usr/bin/env bash
# Finishes a .deb that CPack wrote, for what CPack 3.25 cannot write itself: unpacks it with
# `dpkg-deb -R`, edits the tree, and builds it again in place with `dpkg-deb -b`, every file
# owned by root. The edits:
#   - no postinst and postrm: CPack writes ldconfig calls there for a library in /usr/lib;
#     the runtime's `triggers` file (activate-noawait ldconfig) does that job instead;
#   - `Multi-Arch: same` in the control file;
#   - shared libraries stripped as Debian strips them (no .comment and .note sections);
#   - manual pages under usr/share/man compressed with gzip -9n (links retargeted);
#   - a pkg-config file whose prefix is `${pcfiledir}`-relative names the install prefix it
#     resolves to (`prefix=/usr`), so pkg-config recognises the system folders;
#   - usr/share/doc/<package>/changelog.Debian.gz: one Debian-format entry per dated release
#     of CHANGELOG.md ("## X.Y.Z (YYYY-MM-DD)"), newest first, from the package's Maintainer;
#     the newest must be the package's own release and has its Debian revision, the older
#     ones their first (-1);
#   - md5sums and Installed-Size made again for the edited files.
#
# Usage: finish_deb.sh DEB CHANGELOG_MD
set -euo pipefail
export LC_ALL=C
deb=$(realpath "$1")
changelog_md=$2
fail() { echo "finish_deb: $(basename "$deb"): $*" >&2; exit 1; }

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
root=$tree/root
dpkg-deb -R "$deb" "$root"
control=$root/DEBIAN/control
field() { sed -n "s/^$1: //p" "$control"; }
package=$(field Package)
version=$(field Version)
maintainer=$(field Maintainer)
source=$(field Source)
source=${source:-$package}
[[ $version == *-* ]] || fail "version $version has no Debian revision"
upstream=${version%-*}

rm -f "$root/DEBIAN/postinst" "$root/DEBIAN/postrm"
grep -q '^Multi-Arch:' "$control" || sed -i '/^Architecture:/a Multi-Arch: same' "$control"

while IFS= read -r -d '' library; do
    strip --remove-section=.comment --remove-section=.note --strip-unneeded "$library"
done < <(find "$root/usr/lib" "$root/lib" -type f -name '*.so*' -print0 2>/dev/null)

if [ -d "$root/usr/share/man" ]; then
    while IFS= read -r -d '' page; do
        gzip -9n "$page"
    done < <(find "$root/usr/share/man" -type f ! -name '*.gz' -print0)
    while IFS= read -r -d '' link; do
        target=$(readlink "$link")
        rm "$link"
        ln -s "${target%.gz}.gz" "$link.gz"
    done < <(find "$root/usr/share/man" -type l ! -name '*.gz' -print0)
fi

while IFS= read -r -d '' pc; do
    grep -q '^prefix=\${pcfiledir}' "$pc" || continue
    relative=$(sed -n 's|^prefix=\${pcfiledir}/*||p' "$pc")
    installed=/${pc#"$root"/}
    prefix=$(realpath -m "$(dirname "$installed")/$relative")
    sed -i "s|^prefix=.*|prefix=$prefix|" "$pc"
done < <(find "$root" -path "$root/DEBIAN" -prune -o -type f -name '*.pc' -print0)

# The Debian changelog, from CHANGELOG.md's dated release headings.
doc=$root/usr/share/doc/$package
[ -d "$doc" ] || fail "no usr/share/doc/$package"
releases=$(sed -En 's/^## ([0-9]+\.[0-9]+\.[0-9]+) \(([0-9]{4}-[0-9]{2}-[0-9]{2})\)$/\1 \2/p' \
    "$changelog_md")
[ "$(head -n 1 <<<"$releases" | cut -d' ' -f1)" = "$upstream" ] ||
    fail "CHANGELOG.md has no dated release $upstream above the others"
first=$(tail -n 1 <<<"$releases" | cut -d' ' -f1)
while read -r release date; do
    if [ "$release" = "$first" ]; then
        text="First release."
    else
        text="New upstream release $release (changelog.gz says what changed)."
    fi
    debian_version=$release-1
    [ "$release" != "$upstream" ] || debian_version=$version
    printf '%s (%s) unstable; urgency=medium\n\n  * %s\n\n -- %s  %s\n\n' \
        "$source" "$debian_version" "$text" "$maintainer" \
        "$(date -u -R -d "$date 00:00:00 UTC")"
done <<<"$releases" | sed '$d' >"$doc/changelog.Debian"
gzip -9n "$doc/changelog.Debian"

(cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z |
    xargs -0 md5sum) >"$root/DEBIAN/md5sums"
size=$(du -sk --apparent-size --exclude=DEBIAN "$root" | cut -f1)
sed -i "s/^Installed-Size: .*/Installed-Size: $size/" "$control"

dpkg-deb --root-owner-group -b "$root" "$tree/out.deb" >/dev/null
mv "$tree/out.deb" "$deb"
