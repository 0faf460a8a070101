#!/bin/sh
# The DOS archive holds the program as built, its text and the licence, in
# 8.3 names; the texts have DOS line ends and fit an 80-column screen.
#   check_dos_zip.sh <CARDSNAP.ZIP> <CARDSNAP.COM> <scratch folder> <LICENSE>
zip=$1 com=$2 scratch=$3 license=$4
command -v unzip >/dev/null 2>&1 || { echo "skipped: unzip is not installed"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

unzip -tq "$zip" || exit 1
names=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
[ "$names" = "CARDSNAP.COM CARDSNAP.TXT LICENSE.TXT " ] || fail "archive holds: $names"
rm -rf "$scratch"
mkdir -p "$scratch"
unzip -q "$zip" -d "$scratch" || exit 1
cmp "$scratch/CARDSNAP.COM" "$com" || fail "CARDSNAP.COM differs from $com"

cr=$(printf '\r')
for name in CARDSNAP.TXT LICENSE.TXT; do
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
sed "s/$cr\$//" "$scratch/LICENSE.TXT" | cmp -s - "$license" || fail "LICENSE.TXT is not $license"
text=$scratch/CARDSNAP.TXT
grep -q '386' "$text" || fail "CARDSNAP.TXT does not say that a 386 is needed"
grep -q 'LICENSE\.TXT' "$text" || fail "CARDSNAP.TXT does not say where the licence is"
grep -q '^  CARDSNAP <addr> <file>' "$text" || fail "CARDSNAP.TXT has no usage line"

[ "$failures" -eq 0 ] || exit 1
echo "$zip: $names"
