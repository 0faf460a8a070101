#!/bin/sh
# cmake --install puts the tool and its page under the prefix, inside
# DESTDIR, and nothing else: no simulated card, no tests.
#   install_tree.sh <cmake> <build folder> <scratch folder>
cmake=$1 build=$2 scratch=$3
set -e
rm -rf "$scratch"
DESTDIR="$scratch/root" "$cmake" --install "$build" --prefix /opt/cardsnap >/dev/null

got=$(cd "$scratch/root" && find . -type f | sort)
want="./opt/cardsnap/bin/cardsnap
./opt/cardsnap/share/man/man1/cardsnap.1.gz"
if [ "$got" != "$want" ]; then
    printf 'installed:\n%s\nwanted:\n%s\n' "$got" "$want"
    exit 1
fi
[ -x "$scratch/root/opt/cardsnap/bin/cardsnap" ] || { echo "bin/cardsnap is not executable"; exit 1; }
gzip -t "$scratch/root/opt/cardsnap/share/man/man1/cardsnap.1.gz"
echo "installed: $(echo $got)"
