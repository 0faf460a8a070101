#!/bin/sh
# The shared cases (cases.tsv) for CARDSNAP.COM under DOSBox, in one
# headless session (see dosbox.py).
#   dosbox.sh <python3> <CARDSNAP.COM> <folder of LOADWIN.COM, CHANGE.COM and STATUS.BAT> <ERRTO.COM> <folder of dosbox.sh> <work folder>
# Skips, with the reason (tests/skip.sh), when DOSBox is not installed.
python=$1 com=$2 fixtures=$3 errto=$4 batches=$5 work=$6
here=$(dirname "$0")
. "$batches/dosbox.sh"

rm -rf "$work"
drive=$work/c floppy=$work/FLOPPY.IMA
mkdir -p "$drive" || exit 1
cp "$com" "$drive/CARDSNAP.COM" &&
    cp "$fixtures/LOADWIN.COM" "$fixtures/CHANGE.COM" "$fixtures/STATUS.BAT" "$errto" "$drive" || exit 1
"$python" "$here/dosbox.py" prepare "$drive" "$floppy" || exit 1
dosbox_session cases CASES.BAT
exec "$python" "$here/dosbox.py" check "$drive"
