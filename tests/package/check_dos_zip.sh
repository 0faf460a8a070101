#!/bin/sh
# The DOS archive holds the program as built and its text, in 8.3 names;
# the text has DOS line ends and fits an 80-column screen.
#   check_dos_zip.sh <CARDSNAP.ZIP> <CARDSNAP.COM> <scratch folder>
zip=$1 com=$2 scratch=$3
command -v unzip >/dev/null 2>&1 || { echo "skipped: unzip is not installed"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

unzip -tq "$zip" || exit 1
names=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
[ "$names" = "CARDSNAP.COM CARDSNAP.TXT " ] || fail "archive holds: $names"
rm -rf "$scratch"
mkdir -p "$scratch"
unzip -q "$zip" -d "$scratch" || exit 1
cmp "$scratch/CARDSNAP.COM" "$com" || fail "CARDSNAP.COM differs from $com"

text=$scratch/CARDSNAP.TXT
cr=$(printf '\r')
# Every line ends in CR LF, the last one too; no CR elsewhere.
[ "$(tail -c 2 "$text" | od -An -tx1 | tr -d ' \n')" = 0d0a ] || fail "CARDSNAP.TXT does not end in CR LF"
bare_lf=$(grep -c -v "$cr\$" "$text")
[ "$bare_lf" -eq 0 ] || fail "$bare_lf lines of CARDSNAP.TXT end in LF alone"
stray_cr=$(sed "s/$cr\$//" "$text" | grep -c "$cr")
[ "$stray_cr" -eq 0 ] || fail "$stray_cr lines of CARDSNAP.TXT hold a CR before their end"
# Plain ASCII, no tabs, at most 80 columns.
sed "s/$cr\$//" "$text" | LC_ALL=C awk '
    /[^ -~]/ { printf "FAIL: line %d is not plain printable ASCII\n", NR; bad = 1 }
    length($0) > 80 { printf "FAIL: line %d is %d columns wide\n", NR, length($0); bad = 1 }
    END { exit bad }' || failures=$((failures + 1))
grep -q '386' "$text" || fail "CARDSNAP.TXT does not say that a 386 is needed"
grep -q '^  CARDSNAP <addr> <file>' "$text" || fail "CARDSNAP.TXT has no usage line"

[ "$failures" -eq 0 ] || exit 1
echo "$zip: $names"
