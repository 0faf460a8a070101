#!/bin/sh
# CARDSNAP.COM under DOSBox: one session runs RUN.BAT, which holds every
# case; the files it leaves in the mounted folder are checked here.
#   dosbox_run.sh <CARDSNAP.COM> <LOADWIN.COM> <SAVEREGS.COM> <folder of the .BATs> <work folder>
# Exits 77 to skip, with the reason, when DOSBox is not installed.
com=$1 loadwin=$2 saveregs=$3 batches=$4 work=$5
. "$batches/dosbox.sh"

dump_size=4194304

rm -rf "$work"
drive=$work/c expected=$work/expected
mkdir -p "$drive" "$expected" || exit 1
cp "$com" "$drive/CARDSNAP.COM" && cp "$loadwin" "$drive/LOADWIN.COM" &&
    cp "$saveregs" "$drive/SAVEREGS.COM" && cp "$batches/RUN.BAT" "$batches/STATUS.BAT" "$drive" || exit 1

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
# The banner with DOS line ends, then each page's count after a lone CR,
# up to the page given.
progress() {
    printf "Dumping Card at D000:0000 to '%s'\r\n\r\n" "$1"
    page=1
    while [ $page -le $2 ]; do
        printf '\rPage %3d of 512.' $page
        page=$((page + 1))
    done
}
progress FULL.BIN 512 > "$expected/FULL.OUT"
progress LONG.BIN 512 > "$expected/LONG.OUT"
# The page that does not fit whole ends the dump, and its line.
{ progress 'A:\DISKFULL.BIN' $(((floppy_free + 8191) / 8192)); printf '\r\n'; } > "$expected/DISKFULL.OUT"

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
SAVEREGS  0   -
LONG      0   LONG.OUT
DISKFULL  95  DISKFULL.OUT
CASES

for stray in USAGE3.BIN EXTRA; do
    [ ! -e "$drive/$stray" ] || fail "the usage left $stray"
done
[ -f "$drive/BADADDR.BIN" ] && [ ! -s "$drive/BADADDR.BIN" ] || fail "a bad address left no empty BADADDR.BIN"
same "$expected/dump" "$drive/FULL.BIN" "FULL.BIN is not 512 copies of the window"
same "$expected/regs" "$drive/REGS.BIN" "page_low, the byte between and page_high are not FF A5 01"
same "$expected/long" "$drive/LONG.BIN" "LONG.BIN is not the dump followed by its old tail"
same "$expected/diskfull" "$drive/DISKFULL.BIN" "DISKFULL.BIN is not the dump up to the floppy's end"

finish "CARDSNAP.COM: all DOSBox cases passed"
