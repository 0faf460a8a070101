#!/bin/sh
# CARDSNAP.COM under DOSBox: a session runs RUN.BAT, which holds the
# cases of a machine with no upper memory and no EMS; one with upper
# memory runs UPPER.BAT, one with an EMS page frame FRAME.BAT.  The
# files they leave in the mounted folder are checked here.
#   dosbox_run.sh <CARDSNAP.COM> <folder of the fixture .COMs> <folder of the .BATs> <work folder>
# Skips, with the reason (tests/skip.sh), when DOSBox is not installed.
com=$1 fixtures=$2 batches=$3 work=$4
. "$batches/dosbox.sh"

dump_size=4194304

rm -rf "$work"
drive=$work/c expected=$work/expected
mkdir -p "$drive" "$expected" || exit 1
cp "$com" "$drive/CARDSNAP.COM" && cp "$fixtures"/*.COM "$batches"/*.BAT "$drive" || exit 1

# The window's 8,192 bytes, then 5A for page_low, A5 between, 5A for
# page_high: LOADWIN puts them at D000:0000 before the dump.
head -c 8192 /dev/urandom > "$expected/page"
{ cat "$expected/page"; printf '\132\245\132'; } > "$drive/WINDOW.BIN"
# A file longer than the dump, for the dump to overwrite all but its tail.
head -c $((dump_size + 5000)) /dev/urandom > "$drive/LONG.BIN"
tail -c 5000 "$drive/LONG.BIN" > "$expected/tail"

# An empty 1.44 MB floppy, FAT12, made by hand: the boot sector with its
# parameters, two FATs of 9 sectors and a root folder of 14 sectors;
# 2,847 clusters of 512 bytes are free for the dump.
floppy=$work/FLOPPY.IMA floppy_free=1457664
head -c 1474560 /dev/zero > "$floppy"
printf '\353\074\220CARDSNAP\000\002\001\001\000\002\340\000\100\013\360\011\000\022\000\002\000' |
    dd of="$floppy" conv=notrunc status=none
printf '\125\252' | dd of="$floppy" bs=1 seek=510 conv=notrunc status=none
for fat in 1 10; do
    printf '\360\377\377' | dd of="$floppy" bs=512 seek=$fat conv=notrunc status=none
done

# The card shows the same window on every page: 512 copies of it.
cp "$expected/page" "$expected/dump"
for doubling in 1 2 3 4 5 6 7 8 9; do
    cat "$expected/dump" "$expected/dump" > "$expected/dump2" && mv "$expected/dump2" "$expected/dump"
done
cat "$expected/dump" "$expected/tail" > "$expected/long"
printf '\377\245\001' > "$expected/regs"
head -c $floppy_free "$expected/dump" > "$expected/diskfull"
for case in FULL LONG DOS2 DOS3; do
    progress D000:0000 $case.BIN 512 > "$expected/$case.OUT"
done
progress A000:0000 A0.BIN 512 > "$expected/A0.OUT"
progress C800:0000 GAP.BIN 512 > "$expected/GAP.OUT"
# The page that does not fit whole ends the dump, and its line.
{ progress D000:0000 'A:\DISKFULL.BIN' $(((floppy_free + 8191) / 8192)); printf '\r\n'; } > "$expected/DISKFULL.OUT"
# An existing file that a refusal must leave as it was.
printf 'kept as it was' > "$drive/KEEP.BIN"
cp "$drive/KEEP.BIN" "$expected/keep"

# No EMS page frame or upper memory: D000 is plain RAM that nothing
# else uses, where the card's window is played.
dosbox_session run RUN.BAT

# case     status  standard output
check_cases <<CASES
USAGE0    99  -
USAGE1    99  -
USAGE3    99  -
OPEN      98  -
BADADDR   97  -
LOADWIN   0   -
FULL      0   FULL.OUT
REGS      0   -
LONG      0   LONG.OUT
DISKFULL  95  DISKFULL.OUT
RAM10     96  -
RAM9F     96  -
PASTFE    96  -
PASTFF    96  -
KEEP      96  -
A0        0   A0.OUT
DOS2      0   DOS2.OUT
DOS3      0   DOS3.OUT
CASES

for stray in USAGE3.BIN EXTRA; do
    [ ! -e "$drive/$stray" ] || fail "the usage left $stray"
done
[ -f "$drive/BADADDR.BIN" ] && [ ! -s "$drive/BADADDR.BIN" ] || fail "a bad address left no empty BADADDR.BIN"
same "$expected/dump" "$drive/FULL.BIN" "FULL.BIN is not 512 copies of the window"
same "$expected/regs" "$drive/REGS.BIN" "page_low, the byte between and page_high are not FF A5 01"
same "$expected/long" "$drive/LONG.BIN" "LONG.BIN is not the dump followed by its old tail"
same "$expected/diskfull" "$drive/DISKFULL.BIN" "DISKFULL.BIN is not the dump up to the floppy's end"
same "$expected/keep" "$drive/KEEP.BIN" "a refusal changed KEEP.BIN"
[ "$(wc -c < "$drive/A0.BIN")" -eq $dump_size ] || fail "A0.BIN is not a whole dump"
for case in DOS2 DOS3; do
    same "$expected/dump" "$drive/$case.BIN" "$case.BIN is not 512 copies of the window"
done

# A refusal leaves its new file empty and stores nothing where the
# registers would be: PEEK read their three bytes before and after it.
refused() {
    for case in "$@"; do
        [ -f "$drive/$case.BIN" ] && [ ! -s "$drive/$case.BIN" ] || fail "$case: no empty $case.BIN"
        for peek in B A; do
            got=$(tr -d '\r\n' < "$drive/$case$peek.ST" 2>/dev/null)
            [ "$got" = 0 ] || fail "$case: PEEK ended with status ${got:-missing}, not 0"
            [ "$(wc -c 2>/dev/null < "$drive/$case$peek.REG")" = 3 ] || fail "$case: PEEK left no 3 bytes in $case$peek.REG"
        done
        same "$drive/${case}B.REG" "$drive/${case}A.REG" "$case: the bytes at the registers changed"
    done
}
refused RAM10 RAM9F PASTFE PASTFF

# Upper memory, then an EMS page frame, where DOSBox puts them; FINDRAM
# asks DOS for them as CARDSNAP.COM does.
floppy=
found() {
    grep -q "^SET $1=[0-9A-F][0-9A-F]" "$drive/FOUND.BAT" || fail "FINDRAM found no $1: $(cat "$drive/FOUND.BAT")"
}
dosbox_session upper UPPER.BAT umb=true
found UMB
check_cases <<CASES
UMB       96  -
UMBREG    96  -
GAP       0   GAP.OUT
CASES
refused UMB UMBREG
same "$drive/FOUND.BAT" "$drive/AFTER.BAT" "upper memory is not linked as it was before the runs"
dosbox_session frame FRAME.BAT ems=true
found EMS
check_cases <<CASES
EMS       96  -
EMSREG    96  -
CASES
refused EMS EMSREG

finish "CARDSNAP.COM: all DOSBox cases passed"
