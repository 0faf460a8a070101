#!/bin/sh
# CARDSNAP.COM under DOSBox-X on an 8086, a 286 and a 386: see dosboxx.py.
#   dosboxx.sh <python3> <node> <node_modules folder> <CARDSNAP.COM>
#              <folder of the fixture .COMs> <folder of STATUS.BAT> <work folder>
# The node_modules folder is the one setup.sh fills (the test
# dos_dosboxx_setup, which ctest runs first); one that npm ci left in
# this folder is taken in its place.  Skips, with the reason, when node
# or the emulators package is missing.  A session whose batch has not
# ended ends itself after 60 s, is killed after 90 s if it hangs, and
# the whole run after 240 s.
python=$1 node=$2 modules=$3
shift 3
here=$(dirname "$0")
. "$here/../../skip.sh"
[ -x "$node" ] || skip "node is not installed (Debian: nodejs)"
if [ ! -f "$modules/emulators/dist/emulators.js" ] && [ -f "$here/node_modules/emulators/dist/emulators.js" ]; then
    modules=$here/node_modules
fi
[ -f "$modules/emulators/dist/emulators.js" ] ||
    skip "the emulators package is not installed: dos_dosboxx_setup runs npm ci, and could not (its output says why)"
# A hung emulator may ignore SIGTERM: SIGKILL 5 s after.
timeout -k 5 240 "$python" "$here/dosboxx.py" "$node" "$modules" "$@"
rc=$?
[ $rc -ne 124 ] && [ $rc -ne 137 ] || echo "FAIL: DOSBox-X ran past 240 s"
exit $rc
