#!/bin/sh
# The Debian package made by make_deb.sh: its name and control fields, the
# files it holds, and the tool in it, run as it comes out of the package.
#   check_deb.sh <folder> <manual page source>
folder=$1 page_source=$2
for program in dpkg dpkg-deb dpkg-shlibdeps gzip; do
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

# Only the tool and its compressed page, owned by root, modes as Debian wants.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}')
want="-rwxr-xr-x root/root ./usr/bin/cardsnap
-rw-r--r-- root/root ./usr/share/man/man1/cardsnap.1.gz"
[ "$files" = "$want" ] || fail "package files:
$files
wanted:
$want"
if gzip -dc "$root/usr/share/man/man1/cardsnap.1.gz" > "$folder/cardsnap.1"; then
    cmp -s "$folder/cardsnap.1" "$page_source" || fail "the packaged page is not $page_source"
else
    fail "usr/share/man/man1/cardsnap.1.gz is not gzip"
fi

# The packaged tool runs: no arguments give the usage and status 99.
"$root/usr/bin/cardsnap" > "$folder/stdout" 2> "$folder/stderr"
status=$?
printf "usage: cardsnap <addr> <file>\n  <addr> is like 'dc'\n  <file> is filename\n" > "$folder/usage"
[ "$status" -eq 99 ] || fail "no arguments: status $status, wanted 99"
[ ! -s "$folder/stdout" ] || fail "no arguments: standard output: $(cat "$folder/stdout")"
cmp -s "$folder/stderr" "$folder/usage" || fail "no arguments: standard error: $(cat "$folder/stderr")"

[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$deb"): Depends: $(field Depends)"
