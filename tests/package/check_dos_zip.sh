#!/bin/sh
# The DOS archive is a FreeDOS package: the LSM in APPINFO, the program as
# built in BIN, its text and the licence in DOC\CARDSNAP, every name 8.3
# and upper case, each member stored or deflated; the texts have DOS line
# ends and fit an 80-column screen; the LSM names this release.
#   check_dos_zip.sh <CARDSNAP.ZIP> <CARDSNAP.COM> <scratch folder> <source folder>
zip=$1 com=$2 scratch=$3 source=$4
. "$(dirname "$0")/../skip.sh"
command -v unzip >/dev/null 2>&1 || skip "unzip is not installed"
command -v dpkg-parsechangelog >/dev/null 2>&1 || skip "dpkg-parsechangelog is not installed (Debian package dpkg-dev)"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

unzip -tq "$zip" || exit 1
size=$(wc -c < "$zip")
[ "$size" -lt 10240 ] || fail "the archive is $size bytes, 10 KiB or more"
names=$(unzip -Z1 "$zip" | tr '\n' ' ')
[ "$names" = "APPINFO/ APPINFO/CARDSNAP.LSM BIN/ BIN/CARDSNAP.COM DOC/ DOC/CARDSNAP/ DOC/CARDSNAP/CARDSNAP.TXT DOC/CARDSNAP/LICENSE.TXT " ] ||
    fail "archive holds: $names"
unzip -Z1 "$zip" | grep -v -x '\([A-Z0-9_]\{1,8\}\(\.[A-Z0-9_]\{1,3\}\)\{0,1\}/\)*\([A-Z0-9_]\{1,8\}\(\.[A-Z0-9_]\{1,3\}\)\{0,1\}\)\{0,1\}' |
    while read -r name; do echo "FAIL: $name is not an 8.3 name in upper case"; done | grep . && failures=$((failures + 1))
methods=$(unzip -Zv "$zip" | sed -n 's/^ *compression method: *//p' | sort -u | tr '\n' ' ')
case $methods in
"deflated "|"none (stored) "|"deflated none (stored) ") ;;
*) fail "compression methods: $methods" ;;
esac

rm -rf "$scratch"
mkdir -p "$scratch"
unzip -q "$zip" -d "$scratch" || exit 1
cmp "$scratch/BIN/CARDSNAP.COM" "$com" || fail "BIN/CARDSNAP.COM differs from $com"

cr=$(printf '\r')
for name in APPINFO/CARDSNAP.LSM DOC/CARDSNAP/CARDSNAP.TXT DOC/CARDSNAP/LICENSE.TXT; do
    text=$scratch/$name
    # Every line ends in CR LF, the last one too; no CR elsewhere.
    [ "$(tail -c 2 "$text" | od -An -tx1 | tr -d ' \n')" = 0d0a ] || fail "$name does not end in CR LF"
    bare_lf=$(grep -c -v "$cr\$" "$text")
    [ "$bare_lf" -eq 0 ] || fail "$bare_lf lines of $name end in LF alone"
    stray_cr=$(sed "s/$cr\$//" "$text" | grep -c "$cr")
    [ "$stray_cr" -eq 0 ] || fail "$stray_cr lines of $name hold a CR before their end"
    # Plain ASCII, no tabs, at most 80 columns.
    sed "s/$cr\$//" "$text" | LC_ALL=C awk -v name="$name" '
        /[^ -~]/ { printf "FAIL: %s: line %d is not plain printable ASCII\n", name, NR; bad = 1 }
        length($0) > 80 { printf "FAIL: %s: line %d is %d columns wide\n", name, NR, length($0); bad = 1 }
        END { exit bad }' || failures=$((failures + 1))
done
sed "s/$cr\$//" "$scratch/DOC/CARDSNAP/LICENSE.TXT" | cmp -s - "$source/LICENSE" ||
    fail "LICENSE.TXT is not LICENSE"

# The LSM: Begin3, the fields the package tools show, End.  The version
# and the date are the release's in debian/changelog.
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
day=$(LC_ALL=C date -u -d "$(dpkg-parsechangelog -l "$source/debian/changelog" -S Date | cut -d " " -f 2-4)" +%Y-%m-%d)
sed "s/$cr\$//" "$scratch/APPINFO/CARDSNAP.LSM" > "$scratch/lsm"
[ "$(head -n 1 "$scratch/lsm")" = Begin3 ] || fail "the LSM does not begin with Begin3"
[ "$(tail -n 1 "$scratch/lsm")" = End ] || fail "the LSM does not end with End"
while read -r name want; do
    got=$(sed -n "s/^$name: *//p" "$scratch/lsm")
    case $got in
    $want) ;;
    *) fail "LSM $name: '$got', wanted '$want'" ;;
    esac
done <<TABLE
Title CARDSNAP
Version $version
Entered-date $day
Description ?*
Keywords ?*
Author ?*
Maintained-by ?*
Primary-site ?*
Platforms DOS
Copying-policy MIT
TABLE

text=$scratch/DOC/CARDSNAP/CARDSNAP.TXT
grep -q 'every x86 from the 8088' "$text" || fail "CARDSNAP.TXT does not say that it runs on every x86 from the 8088"
sed -n 2p "$text" | tr -d '\r' | grep -qx '=*' && [ "$(sed -n 2p "$text" | tr -d '\r' | wc -c)" -eq "$(sed -n 1p "$text" | tr -d '\r' | wc -c)" ] ||
    fail "CARDSNAP.TXT's title has no rule of its own length"
grep -q 'LICENSE\.TXT' "$text" || fail "CARDSNAP.TXT does not say where the licence is"
grep -q 'FDNPKG INSTALL CARDSNAP.ZIP' "$text" || fail "CARDSNAP.TXT does not say how to install it on FreeDOS"
grep -q 'BIN\\CARDSNAP\.COM' "$text" || fail "CARDSNAP.TXT does not say what to copy on MS-DOS"
grep -q '^  CARDSNAP <addr> <file>' "$text" || fail "CARDSNAP.TXT has no usage line"

[ "$failures" -eq 0 ] || exit 1
echo "$zip: $size bytes: $names"
