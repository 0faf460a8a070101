#!/bin/sh
# CARDSNAP.COM under DOSBox-X on an 8086, a 286 and a 386: see dosboxx.js.
#   dosboxx.sh <CARDSNAP.COM> <folder of the fixture .COMs> <ERRTO.COM> <folder of STATUS.BAT> <work folder>
# Skips, with the reason, when node or the emulators package (npm ci in
# this folder) is missing.  A session whose batch has not ended ends
# itself after 60 s, is killed after 90 s if it hangs, and the whole run
# after 240 s.
here=$(dirname "$0")
. "$here/../../skip.sh"
command -v node >/dev/null 2>&1 || skip "node is not installed"
[ -f "$here/node_modules/emulators/dist/emulators.js" ] ||
    skip "the emulators package is not installed (npm ci in $here)"
# A hung emulator may ignore SIGTERM: SIGKILL 5 s after.
timeout -k 5 240 node "$here/dosboxx.js" "$@"
rc=$?
[ $rc -ne 124 ] && [ $rc -ne 137 ] || echo "FAIL: DOSBox-X ran past 240 s"
exit $rc
