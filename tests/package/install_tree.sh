#!/bin/sh
# cmake --install puts the tool, its page, the licence and the changelog
# under the prefix, inside DESTDIR, and nothing else: no simulated card, no
# tests, none of the Debian package's own files.
#   install_tree.sh <cmake> <build folder> <scratch folder> <source folder>
cmake=$1 build=$2 scratch=$3 source=$4
set -e
rm -rf "$scratch"
DESTDIR="$scratch/root" "$cmake" --install "$build" --prefix /opt/cardsnap >/dev/null

got=$(cd "$scratch/root" && find . -type f | sort)
want="./opt/cardsnap/bin/cardsnap
./opt/cardsnap/share/doc/cardsnap/CHANGELOG
./opt/cardsnap/share/doc/cardsnap/LICENSE
./opt/cardsnap/share/man/man1/cardsnap.1.gz"
if [ "$got" != "$want" ]; then
    printf 'installed:\n%s\nwanted:\n%s\n' "$got" "$want"
    exit 1
fi
[ -x "$scratch/root/opt/cardsnap/bin/cardsnap" ] || { echo "bin/cardsnap is not executable"; exit 1; }
gzip -t "$scratch/root/opt/cardsnap/share/man/man1/cardsnap.1.gz"
for file in LICENSE CHANGELOG; do
    cmp "$scratch/root/opt/cardsnap/share/doc/cardsnap/$file" "$source/$file"
done
echo "installed: $(echo $got)"
