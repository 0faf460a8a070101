#!/bin/sh
# Two builds of the same sources, in two folders at different paths, at
# different times, under different time zones and umasks, give the same
# bytes: the Linux program, CARDSNAP.COM, CARDSNAP.ZIP and the Debian
# package.  Neither build's folder is named inside its programs.
#   reproducible.sh <cmake> <cpack> <source folder> <scratch folder> <SOURCE_DATE_EPOCH>
#
# The sources are the files that git tracks, as they are in the work tree
# (so uncommitted changes are built too), or, without git, every file
# but those of a build folder.  Both builds are configured with the given
# SOURCE_DATE_EPOCH, as a release is, and build and package without it,
# as a plain "cmake --build" and "cpack" do.
cmake=$1 cpack=$2 source=$3 scratch=$4 epoch=$5
command -v dpkg-shlibdeps >/dev/null 2>&1 || {
    echo "skipped: dpkg-shlibdeps is not installed (Debian package dpkg-dev)"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

copy_sources() {
    mkdir -p "$1"
    if [ -e "$source/.git" ] && command -v git >/dev/null 2>&1; then
        (cd "$source" && git ls-files -z | tar --null -T - --ignore-failed-read -cf -)
    else
        (cd "$source" && tar --exclude=./.git --exclude-tag-all=CMakeCache.txt -cf - .)
    fi | (cd "$1" && tar -xf -) || { echo "FAIL: can't copy $source to $1"; exit 1; }
}

# build <folder> <TZ> <umask>
build() {
    started=$(date +%s)
    (
        cd "$1" && umask "$3" && export TZ="$2" &&
        SOURCE_DATE_EPOCH=$epoch "$cmake" -S . -B build -DBUILD_TESTING=OFF &&
        unset SOURCE_DATE_EPOCH &&
        "$cmake" --build build --parallel 4 &&
        "$cpack" --config build/CPackConfig.cmake -B build/deb
    ) > "$1.log" 2>&1 || { echo "FAIL: the build in $1 failed:"; tail -n 20 "$1.log"; exit 1; }
    echo "built $1 in $(($(date +%s) - started)) s (TZ=$2, umask $3)"
}

rm -rf "$scratch"
one=$scratch/one/cardsnap
two=$scratch/the-second-build/sources
copy_sources "$one"
copy_sources "$two"
build "$one" UTC0 022
sleep 2
build "$two" JST-9 002

# Made at different times, or the test proves nothing about time stamps.
[ "$(stat -c %Y "$one/build/cardsnap")" != "$(stat -c %Y "$two/build/cardsnap")" ] ||
    fail "both builds made build/cardsnap in the same second"

for artefact in cardsnap dos/CARDSNAP.COM dos/CARDSNAP.ZIP deb/cardsnap_*.deb; do
    a=$(echo "$one"/build/$artefact) b=$(echo "$two"/build/$artefact)
    artefact=${a#"$one"/build/}
    if [ ! -f "$a" ] || [ ! -f "$b" ]; then
        fail "$artefact: not made by both builds"
        continue
    fi
    if difference=$(cmp "$a" "$b" 2>&1); then
        echo "same bytes: $artefact ($(wc -c < "$a") bytes)"
    else
        fail "$artefact differs: $difference"
    fi
    grep -q -a -F "$one" "$a" && fail "$a names the folder it was built in"
    grep -q -a -F "$two" "$b" && fail "$b names the folder it was built in"
done
[ "$failures" -eq 0 ] || exit 1
