#!/bin/sh
# Run by ctest after the tests (CTEST_CUSTOM_POST_TEST, which
# tests/CMakeLists.txt sets): names each test that skipped in this run
# and why, as tests/skip.sh left its reason in <folder>, then forgets
# them, so that ctest's own output says why and not only under -V.
#   skipped.sh <folder>
folder=$1
for note in "$folder"/*; do
    [ -f "$note" ] || continue
    echo "$(basename "$note") was skipped: $(cat "$note")"
    rm -f "$note"
done
exit 0
