#!/bin/sh
# The manual page as the build makes it: man/cardsnap.1.in with the release's
# day and version, those of debian/changelog's newest entry, on its .TH
# line, and nothing else changed.
#   manual_page_version.sh <page the build made> <source folder>
made=$1 source=$2
. "$(dirname "$0")/../skip.sh"
command -v dpkg-parsechangelog >/dev/null 2>&1 ||
    skip "dpkg-parsechangelog is not installed (Debian package dpkg-dev)"
changelog=$source/debian/changelog
version=$(dpkg-parsechangelog -l "$changelog" -S Version)
day=$(LC_ALL=C date -u -d "$(dpkg-parsechangelog -l "$changelog" -S Date | cut -d " " -f 2-4)" +%Y-%m-%d)

th=$(grep '^\.TH ' "$made")
case $th in
".TH CARDSNAP 1 $day \"cardsnap $version\" "*) ;;
*) echo "FAIL: $made: $th, wanted the day $day and \"cardsnap $version\""; exit 1 ;;
esac
[ "$(grep -v '^\.TH ' "$made")" = "$(grep -v '^\.TH ' "$source/man/cardsnap.1.in")" ] ||
    { echo "FAIL: $made differs from man/cardsnap.1.in past its .TH line"; exit 1; }
echo "$made: $th"
