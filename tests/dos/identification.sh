#!/bin/sh
# what(1) finds in CARDSNAP.COM the identification string of the source.
#   identification.sh <CARDSNAP.COM> <src/cardsnap.cpp>
. "${0%/*}/../skip.sh"
what=$(command -v what || echo /usr/lib/x86_64-linux-gnu/cssc/what)
[ -x "$what" ] || skip "what(1) is not installed (Debian: cssc)"
tab=$(printf '\t')
id=$(sed -n 's/.*"@(#)\([^"]*\)".*/\1/p' "$2" | sed "s/\\\\t/$tab/g")
[ -n "$id" ] || { echo "FAIL: no @(#) string in $2"; exit 1; }
found=$("$what" "$1" | sed -n 2p)
[ "$found" = "$tab$id" ] || { echo "FAIL: what(1) finds '$found', not '$tab$id'"; exit 1; }
echo "$found"
