#!/bin/sh
# Lintian finds no error or warning in the package, but for the two that
# need the project's licence and release history: the copyright file and
# the Debian changelog.
#   lintian_deb.sh <folder>
folder=$1
command -v lintian >/dev/null 2>&1 || { echo "skipped: lintian is not installed"; exit 77; }
set -- "$folder"/*.deb
[ -f "$1" ] || { echo "FAIL: no package in $folder"; exit 1; }
lintian --fail-on error,warning --suppress-tags no-copyright-file,no-changelog "$1"
