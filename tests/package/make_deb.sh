#!/bin/sh
# Makes the Debian package as a release does, in a copy of the sources
# that also holds the quick start's build folder: dpkg-buildpackage twice
# in a row.  Both runs work, the package lands beside the tree, and the
# tree is left as git has it, but for what .gitignore names; the build
# folder is left alone.
#   make_deb.sh <source folder> <tree> <cmake>
source=$1 tree=$2 cmake=$3
. "$(dirname "$0")/release.sh"

rm -rf "$(dirname "$tree")"
copy_sources "$source" "$tree"
"$cmake" -S "$tree" -B "$tree/build" > "$tree.quick-start.log" 2>&1 ||
    { echo "FAIL: the quick start's configure failed:"; tail -n 20 "$tree.quick-start.log"; exit 1; }
cache=$(cksum < "$tree/build/CMakeCache.txt")

build_package "$tree" UTC0 022 "$tree.first.log"
build_package "$tree" UTC0 022 "$tree.second.log"

failures=0
# Against the index that copy_sources made: what changed or went, and
# what is new but not ignored.
changed=$(cd "$tree" && git diff --name-status && git ls-files --others --exclude-standard)
[ -z "$changed" ] || { echo "FAIL: the builds left the tree changed:"; echo "$changed"; failures=1; }
[ "$(cksum < "$tree/build/CMakeCache.txt")" = "$cache" ] ||
    { echo "FAIL: the builds changed the quick start's build folder"; failures=1; }
set -- "$(dirname "$tree")"/cardsnap_*.deb
[ -f "$1" ] || { echo "FAIL: no package beside $tree"; failures=1; }
[ "$failures" -eq 0 ] || exit 1
echo "made: $(cd "$(dirname "$tree")" && echo cardsnap[_-]*)"
