#!/bin/sh
# The shared cases (cases.tsv) for CARDSNAP.COM under DOSBox, in one
# headless session (see dosbox.py).
#   dosbox.sh <python3> <CARDSNAP.COM> <folder of the fixture .COMs and STATUS.BAT> <folder of dosbox.sh> <work folder>
# Skips, with the reason (tests/skip.sh), when DOSBox is not installed.
python=$1 com=$2 fixtures=$3 batches=$4 work=$5
here=$(dirname "$0")
. "$batches/dosbox.sh"

rm -rf "$work"
drive=$work/c floppy=$work/FLOPPY.IMA
mkdir -p "$drive" || exit 1
cp "$com" "$drive/CARDSNAP.COM" || exit 1
for fixture in LOADWIN.COM CHANGE.COM PEEK.COM ERRTO.COM TYPEKEY.COM STATUS.BAT; do cp "$fixtures/$fixture" "$drive" || exit 1; done
"$python" "$here/dosbox.py" prepare "$drive" "$floppy" || exit 1
dosbox_session cases CASES.BAT
exec "$python" "$here/dosbox.py" check "$drive"
