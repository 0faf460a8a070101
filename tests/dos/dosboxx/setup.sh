#!/bin/sh
# Sets the DOSBox-X suite up before it runs: npm ci installs the emulators
# package at the version package-lock.json names into the build's own
# node_modules, again only when the lock file has changed.
#   setup.sh <npm> <this folder> <build folder>
# Skips, with the reason, when npm ci can't install it (no network and
# nothing in npm's cache); dos_dosboxx then skips too, saying why.
npm=$1 here=$2 build=$3
. "$here/../../skip.sh"
mkdir -p "$build" || exit 1
if cmp -s "$here/package-lock.json" "$build/package-lock.json" &&
   [ -f "$build/node_modules/emulators/dist/emulators.js" ]; then
    echo "the emulators package is installed in $build/node_modules"
    exit 0
fi
cp "$here/package.json" "$here/package-lock.json" "$build" || exit 1
(cd "$build" && "$npm" ci --no-audit --no-fund --prefer-offline) > "$build/npm-ci.log" 2>&1
rc=$?
if [ $rc -ne 0 ]; then
    rm -f "$build/package-lock.json"
    said=$(grep -m1 'ERR' "$build/npm-ci.log" || tail -1 "$build/npm-ci.log")
    skip "npm ci could not install the emulators package (status $rc${said:+: $said}; see $build/npm-ci.log)"
fi
echo "npm ci installed the emulators package in $build/node_modules"
