#!/bin/sh
# Lintian, pedantic, finds no error and no warning in the package.  Its
# notes (I:) and pedantic remarks (P:) are shown, not failed on;
# docs/releasing.md says why each one that is left stays.  A tag that the
# package overrides in debian/cardsnap.lintian-overrides, with the reason
# beside it, is not shown.
#   lintian_deb.sh <folder>
folder=$1
. "$(dirname "$0")/../skip.sh"
command -v lintian >/dev/null 2>&1 || skip "lintian is not installed"
set -- "$folder"/cardsnap_*.deb
[ -f "$1" ] || { echo "FAIL: no package in $folder"; exit 1; }
lintian --pedantic --display-info --fail-on error,warning "$1"
