#!/bin/sh
# CARDSNAP.COM under DOSBox-X on an 8086, a 286 and a 386: see dosboxx.js.
#   dosboxx.sh <CARDSNAP.COM> <folder of the fixture .COMs> <ERRTO.COM> <folder of STATUS.BAT> <work folder>
# Skips, with the reason, when node or the emulators package (npm ci in
# this folder) is missing.  A session that hangs is ended after 60 s and
# the whole run after 180 s.
here=$(dirname "$0")
. "$here/../../skip.sh"
command -v node >/dev/null 2>&1 || skip "node is not installed"
[ -f "$here/node_modules/emulators/dist/emulators.js" ] ||
    skip "the emulators package is not installed (npm ci in $here)"
timeout 180 node "$here/dosboxx.js" "$@"
rc=$?
[ $rc -ne 124 ] || echo "FAIL: DOSBox-X ran past 180 s"
exit $rc
