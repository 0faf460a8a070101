#!/bin/sh
# Makes the Debian package into a folder of its own.
#   make_deb.sh <cpack> <CPackConfig.cmake> <folder>
cpack=$1 config=$2 folder=$3
command -v dpkg-shlibdeps >/dev/null 2>&1 || {
    echo "skipped: dpkg-shlibdeps is not installed (Debian package dpkg-dev)"; exit 77; }
rm -rf "$folder"
"$cpack" --config "$config" -B "$folder"
