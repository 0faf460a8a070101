#!/bin/sh
# cmake --install puts the tool, its page as the build made it, the licence
# and the changelog under the prefix, inside DESTDIR, and nothing else: no
# simulated card, no tests, nothing of the DOS release.
#   install_tree.sh <cmake> <build folder> <scratch folder> <source folder>
cmake=$1 build=$2 scratch=$3 source=$4
set -e
rm -rf "$scratch"
DESTDIR="$scratch/root" "$cmake" --install "$build" --prefix /opt/cardsnap >/dev/null

prefix=$scratch/root/opt/cardsnap
got=$(cd "$scratch/root" && find . -type f | sort)
want="./opt/cardsnap/bin/cardsnap
./opt/cardsnap/share/doc/cardsnap/LICENSE
./opt/cardsnap/share/doc/cardsnap/changelog
./opt/cardsnap/share/man/man1/cardsnap.1"
if [ "$got" != "$want" ]; then
    printf 'installed:\n%s\nwanted:\n%s\n' "$got" "$want"
    exit 1
fi
[ -x "$prefix/bin/cardsnap" ] || { echo "bin/cardsnap is not executable"; exit 1; }
while read -r installed original; do
    cmp "$prefix/$installed" "$original"
done <<TABLE
share/doc/cardsnap/LICENSE $source/LICENSE
share/doc/cardsnap/changelog $source/debian/changelog
share/man/man1/cardsnap.1 $build/man/cardsnap.1
TABLE
echo "installed: $(echo $got)"
