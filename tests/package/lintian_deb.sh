#!/bin/sh
# Lintian, pedantic, finds no error and no warning in the package.  Its
# notes (I:) and pedantic remarks (P:) are shown, not failed on; the README
# says why each one that is left stays.  A tag that the package overrides
# in its own lintian file, with the reason beside it, is not shown.
#   lintian_deb.sh <folder>
folder=$1
command -v lintian >/dev/null 2>&1 || { echo "skipped: lintian is not installed"; exit 77; }
set -- "$folder"/*.deb
[ -f "$1" ] || { echo "FAIL: no package in $folder"; exit 1; }
lintian --pedantic --display-info --fail-on error,warning "$1"
