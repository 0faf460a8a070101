#!/bin/sh
# The manual page renders without a single warning under groff and mandoc.
#   lint_manpage.sh <page>
page=$1
. "$(dirname "$0")/../skip.sh"
failed=0
missing=

if command -v groff >/dev/null 2>&1; then
    out=$(groff -man -ww -z "$page" 2>&1)
    if [ -n "$out" ]; then
        echo "groff -man -ww -z warns:"; echo "$out"; failed=1
    fi
else
    missing="$missing groff"
fi

if command -v mandoc >/dev/null 2>&1; then
    out=$(mandoc -Tlint "$page" 2>&1)
    status=$?
    if [ -n "$out" ] || [ "$status" -ne 0 ]; then
        echo "mandoc -Tlint (status $status) warns:"; echo "$out"; failed=1
    fi
else
    missing="$missing mandoc"
fi

[ "$failed" -eq 0 ] || exit 1
[ -z "$missing" ] || skip "not installed:$missing (Debian packages groff, mandoc)"
echo "$page: no warnings"
