#!/bin/sh
# The Debian package made by make_deb.sh: its name and control fields, the
# files it holds, and the tool in it, run as it comes out of the package.
#   check_deb.sh <folder> <source folder>
folder=$1 source=$2
. "$(dirname "$0")/../skip.sh"
. "$(dirname "$0")/../expect.sh"
for program in dpkg dpkg-deb dpkg-parsechangelog gzip; do
    command -v $program >/dev/null 2>&1 || skip "$program is not installed (Debian packages dpkg, dpkg-dev, gzip)"
done

set -- "$folder"/cardsnap_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "FAIL: not exactly one package in $folder: $*"; exit 1; }
deb=$1
root=$folder/root
rm -rf "$root"
dpkg-deb -x "$deb" "$root" || exit 1

# A native package: the version is the release's, from the newest entry
# of debian/changelog, with no Debian revision.
changelog=$source/debian/changelog
version=$(dpkg-parsechangelog -l "$changelog" -S Version)
day=$(LC_ALL=C date -u -d "$(dpkg-parsechangelog -l "$changelog" -S Date | cut -d " " -f 2-4)" +%Y-%m-%d)
[ -n "$version" ] || { echo "FAIL: no version in $changelog"; exit 1; }
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "cardsnap_${version}_${arch}.deb" ] ||
    fail "package file $(basename "$deb"), wanted cardsnap_${version}_${arch}.deb"

field() { dpkg-deb -f "$deb" "$1"; }
while read -r name want; do
    got=$(field "$name")
    [ "$got" = "$want" ] || fail "$name: '$got', wanted '$want'"
done <<TABLE
Package cardsnap
Version $version
Architecture $arch
Section utils
Priority optional
TABLE
field Maintainer | grep -q '^[^<]*[^ <][^<]* <[^@>]*@[^>]*>$' || fail "Maintainer: '$(field Maintainer)'"
field Depends | grep -q '^libc6 (>= [0-9.]*)' || fail "Depends (from the binary's libraries): '$(field Depends)'"
[ "$(field Description | wc -l)" -ge 2 ] || fail "Description has no long description"

# The tool, its page, the changelog and the copyright, owned by root,
# modes as Debian wants; no LICENSE beside the copyright file.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}')
want="-rwxr-xr-x root/root ./usr/bin/cardsnap
-rw-r--r-- root/root ./usr/share/doc/cardsnap/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/cardsnap/copyright
-rw-r--r-- root/root ./usr/share/man/man1/cardsnap.1.gz"
[ "$files" = "$want" ] || fail "package files:
$files
wanted:
$want"

# Each packaged text is its source's bytes; the manual page names the
# release on its .TH line.
sed -e "s/@CARDSNAP_VERSION@/$version/g" -e "s/@CARDSNAP_RELEASE_DAY@/$day/g" \
    "$source/man/cardsnap.1.in" > "$folder/cardsnap.1"
while read -r packaged original; do
    case $packaged in
    *.gz) gzip -dc "$root/$packaged" > "$folder/unpacked" || fail "$packaged is not gzip" ;;
    *) cp "$root/$packaged" "$folder/unpacked" ;;
    esac
    cmp -s "$folder/unpacked" "$original" || fail "$packaged is not $original"
done <<TABLE
usr/share/man/man1/cardsnap.1.gz $folder/cardsnap.1
usr/share/doc/cardsnap/changelog.gz $source/debian/changelog
usr/share/doc/cardsnap/copyright $source/debian/copyright
TABLE

# The copyright file states LICENSE's holder and terms.
doc=$root/usr/share/doc/cardsnap
holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
grep -qx "Copyright: $holder" "$doc/copyright" || fail "copyright does not name '$holder'"
sed -n '/^License: Expat$/,$p' "$doc/copyright" | sed '1d; s/^ //; s/^\.$//' > "$folder/terms"
sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE" | cmp -s - "$folder/terms" ||
    fail "copyright's Expat terms are not those of LICENSE"

# The packaged tool runs: no arguments give the usage and status 99.
"$root/usr/bin/cardsnap" > "$folder/stdout" 2> "$folder/stderr"
status=$?
usage > "$folder/usage"
[ "$status" -eq 99 ] || fail "no arguments: status $status, wanted 99"
[ ! -s "$folder/stdout" ] || fail "no arguments: standard output: $(cat "$folder/stdout")"
cmp -s "$folder/stderr" "$folder/usage" || fail "no arguments: standard error: $(cat "$folder/stderr")"

[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$deb"): Depends: $(field Depends)"
