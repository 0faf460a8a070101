#!/bin/sh
# The shared cases (cases.tsv) for CARDSNAP.COM under DOSBox, in one
# headless session (see dosbox.py).
#   dosbox.sh <python3> <CARDSNAP.COM> <LOADWIN.COM> <ERRTO.COM> <TYPEKEY.COM> <folder of dosbox.sh and STATUS.BAT> <work folder>
# Skips, with the reason (tests/skip.sh), when DOSBox is not installed.
python=$1 com=$2 loadwin=$3 errto=$4 typekey=$5 batches=$6 work=$7
here=$(dirname "$0")
. "$batches/dosbox.sh"

rm -rf "$work"
drive=$work/c floppy=$work/FLOPPY.IMA
mkdir -p "$drive" || exit 1
cp "$com" "$drive/CARDSNAP.COM" && cp "$loadwin" "$errto" "$typekey" "$batches/STATUS.BAT" "$drive" || exit 1
"$python" "$here/dosbox.py" prepare "$drive" "$floppy" || exit 1
dosbox_session cases CASES.BAT
exec "$python" "$here/dosbox.py" check "$drive"
