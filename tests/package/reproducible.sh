#!/bin/sh
# A release made twice gives the same bytes.  The package that make_deb.sh
# made in <release folder>/one is made again in a copy of the sources at
# another path, later, under another time zone and umask, with
# dpkg-buildpackage as a release is (SOURCE_DATE_EPOCH unset); the two
# packages must be the same bytes, and neither program may name the folder
# it was built in.  Then a plain build of each copy makes the Linux
# program, CARDSNAP.COM and CARDSNAP.ZIP, which must be the same bytes too.
#   reproducible.sh <source folder> <release folder> <cmake>
source=$1 release=$2 cmake=$3
. "$(dirname "$0")/release.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

one=$release/one/cardsnap
two=$release/the-second-build/sources
[ -f "$one/debian/changelog" ] || { echo "FAIL: no first build in $one"; exit 1; }
rm -rf "$(dirname "$two")"
copy_sources "$source" "$two"
build_package "$two" JST-9 002 "$two.log"

# Made at different times, or the test proves nothing about time stamps.
built() { stat -c %Y "$1"/obj-*/cardsnap; }
[ "$(built "$one")" != "$(built "$two")" ] || fail "both builds made cardsnap in the same second"

# compare <what> <file in one> <file in two> [<file in one> <file in two> to grep]
compare() {
    if [ ! -f "$2" ] || [ ! -f "$3" ]; then
        fail "$1: not made by both builds"
    elif difference=$(cmp "$2" "$3" 2>&1); then
        echo "same bytes: $1 ($(wc -c < "$2") bytes)"
    else
        fail "$1 differs: $difference"
    fi
    [ $# -eq 5 ] || return 0
    grep -q -a -F "$one" "$4" && fail "$1 names the folder $one"
    grep -q -a -F "$two" "$5" && fail "$1 names the folder $two"
}

for tree in "$one" "$two"; do
    rm -rf "$tree.unpacked"
    dpkg-deb -x "$(dirname "$tree")"/cardsnap_*.deb "$tree.unpacked" || exit 1
done
set -- "$release"/one/cardsnap_*.deb
compare "$(basename "$1")" "$1" "$(dirname "$two")/$(basename "$1")" \
    "$one.unpacked/usr/bin/cardsnap" "$two.unpacked/usr/bin/cardsnap"

# plain_build <tree> <TZ> <umask>
plain_build() {
    (
        umask "$3" && export TZ="$2" &&
        "$cmake" -S "$1" -B "$1.plain" -DBUILD_TESTING=OFF &&
        "$cmake" --build "$1.plain" --parallel 4 --target cardsnap cardsnap-zip
    ) > "$1.plain.log" 2>&1 || { echo "FAIL: the plain build of $1 failed:"; tail -n 20 "$1.plain.log"; exit 1; }
}
plain_build "$one" UTC0 022
plain_build "$two" JST-9 002
for artefact in cardsnap dos/CARDSNAP.COM dos/CARDSNAP.ZIP; do
    compare "$artefact" "$one.plain/$artefact" "$two.plain/$artefact" \
        "$one.plain/$artefact" "$two.plain/$artefact"
done
[ "$failures" -eq 0 ] || exit 1
