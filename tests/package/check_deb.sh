#!/bin/sh
# The Debian package made by make_deb.sh: its name and control fields, the
# files it holds, and the tool in it, run as it comes out of the package.
#   check_deb.sh <folder> <source folder>
folder=$1 source=$2
for program in dpkg dpkg-deb dpkg-shlibdeps dpkg-parsechangelog gzip; do
    command -v $program >/dev/null 2>&1 || {
        echo "skipped: $program is not installed (Debian packages dpkg, dpkg-dev, gzip)"; exit 77; }
done
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

set -- "$folder"/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "FAIL: not exactly one package in $folder: $*"; exit 1; }
deb=$1
root=$folder/root
rm -rf "$root"
dpkg-deb -x "$deb" "$root" || exit 1

# The version is the one that the packaged program names itself by.
tab=$(printf '\t')
version=$(tr '\0' '\n' < "$root/usr/bin/cardsnap" | sed -n "s/^@(#)cardsnap$tab\([0-9.]*\) .*/\1/p")
[ -n "$version" ] || { echo "FAIL: no @(#)cardsnap string in usr/bin/cardsnap"; exit 1; }
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "cardsnap_${version}-1_${arch}.deb" ] ||
    fail "package file $(basename "$deb"), wanted cardsnap_${version}-1_${arch}.deb"

field() { dpkg-deb -f "$deb" "$1"; }
while read -r name want; do
    got=$(field "$name")
    [ "$got" = "$want" ] || fail "$name: '$got', wanted '$want'"
done <<TABLE
Package cardsnap
Version ${version}-1
Architecture $arch
Section utils
Priority optional
TABLE
field Maintainer | grep -q '^[^<]*[^ <][^<]* <[^@>]*@[^>]*>$' || fail "Maintainer: '$(field Maintainer)'"
field Depends | grep -q '^libc6 (>= [0-9.]*)' || fail "Depends (from the binary's libraries): '$(field Depends)'"
[ "$(field Description | wc -l)" -ge 2 ] || fail "Description has no long description"

# The tool, its page, the licence and both changelogs, owned by root, modes
# as Debian wants; while CHANGELOG holds one release, lintian's override
# for a first packaging too.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}')
override=
[ "$(grep -c '^cardsnap ' "$source/CHANGELOG")" -eq 1 ] &&
    override="
-rw-r--r-- root/root ./usr/share/lintian/overrides/cardsnap"
want="-rwxr-xr-x root/root ./usr/bin/cardsnap
-rw-r--r-- root/root ./usr/share/doc/cardsnap/changelog.Debian.gz
-rw-r--r-- root/root ./usr/share/doc/cardsnap/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/cardsnap/copyright$override
-rw-r--r-- root/root ./usr/share/man/man1/cardsnap.1.gz"
[ "$files" = "$want" ] || fail "package files:
$files
wanted:
$want"

# Each compressed file is its source's bytes, with no name and no time in
# the gzip header (FNAME, 08, clear in byte 3; bytes 4 to 7 zero).
doc=$root/usr/share/doc/cardsnap
while read -r packaged original; do
    set -- $(od -An -tu1 -j3 -N5 "$root/$packaged")
    [ $(($1 & 8)) -eq 0 ] && [ "$2$3$4$5" = 0000 ] ||
        fail "$packaged: the gzip header holds a name or a time (flags $1, time $2 $3 $4 $5)"
    if gzip -dc "$root/$packaged" > "$folder/unpacked"; then
        [ "$original" = - ] || cmp -s "$folder/unpacked" "$source/$original" ||
            fail "$packaged is not $original"
    else
        fail "$packaged is not gzip"
    fi
done <<TABLE
usr/share/man/man1/cardsnap.1.gz man/cardsnap.1
usr/share/doc/cardsnap/changelog.gz CHANGELOG
usr/share/doc/cardsnap/changelog.Debian.gz -
TABLE

# The Debian changelog: this version, signed by the package's maintainer
# on the date of the release's entry in CHANGELOG.
gzip -dc "$doc/changelog.Debian.gz" > "$folder/changelog.Debian"
entry() { dpkg-parsechangelog -l "$folder/changelog.Debian" -S "$1"; }
released=$(sed -n "1s/^cardsnap $version (\([0-9-]*\))\$/\1/p" "$source/CHANGELOG")
[ -n "$released" ] || fail "CHANGELOG does not begin with the entry for $version"
[ "$(entry Version)" = "$version-1" ] || fail "changelog.Debian: version '$(entry Version)'"
[ "$(entry Maintainer)" = "$(field Maintainer)" ] ||
    fail "changelog.Debian is signed by '$(entry Maintainer)', the package's maintainer is '$(field Maintainer)'"
[ "$(entry Date)" = "$(LC_ALL=C date -u -d "$released" '+%a, %d %b %Y 00:00:00 +0000')" ] ||
    fail "changelog.Debian's date '$(entry Date)' is not the release's, $released"

# The copyright file: machine-readable, with LICENSE's holder and terms.
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright: not in the machine-readable format: $(head -n 1 "$doc/copyright")"
holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
grep -qx "Copyright: $holder" "$doc/copyright" || fail "copyright does not name '$holder'"
sed -n '/^License: Expat$/,$p' "$doc/copyright" | sed '1d; s/^ //; s/^\.$//' > "$folder/terms"
sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE" | cmp -s - "$folder/terms" ||
    fail "copyright's Expat terms are not those of LICENSE"

# The packaged tool runs: no arguments give the usage and status 99.
"$root/usr/bin/cardsnap" > "$folder/stdout" 2> "$folder/stderr"
status=$?
printf "usage: cardsnap <addr> <file>\n  <addr> is like 'dc'\n  <file> is filename\n" > "$folder/usage"
[ "$status" -eq 99 ] || fail "no arguments: status $status, wanted 99"
[ ! -s "$folder/stdout" ] || fail "no arguments: standard output: $(cat "$folder/stdout")"
cmp -s "$folder/stderr" "$folder/usage" || fail "no arguments: standard error: $(cat "$folder/stderr")"

[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$deb"): Depends: $(field Depends)"
