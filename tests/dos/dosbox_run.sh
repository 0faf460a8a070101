#!/bin/sh
# CARDSNAP.COM under DOSBox, in what only DOS has (what every program
# does is tests/cases): a session runs RUN.BAT, which holds the cases of
# a machine with no upper memory and no EMS; one with upper memory runs
# UPPER.BAT, one with an EMS page frame FRAME.BAT.  The files they leave
# in the mounted folder are checked here.
#   dosbox_run.sh <CARDSNAP.COM> <folder of the fixture .COMs and STATUS.BAT> <folder of the .BATs> <work folder> <python3>
# Skips, with the reason (tests/skip.sh), when DOSBox is not installed.
com=$1 fixtures=$2 batches=$3 work=$4 python=$5
. "$batches/dosbox.sh"
[ -x "$python" ] || skip "python3 is not installed (Debian: python3)"

rm -rf "$work"
drive=$work/c expected=$work/expected
mkdir -p "$drive" "$expected" || exit 1
cp "$com" "$drive/CARDSNAP.COM" && cp "$fixtures"/*.COM "$fixtures/STATUS.BAT" "$batches"/*.BAT "$drive" || exit 1

# The window's 8,192 bytes, then 5A for page_low, A5 between, 5A for
# page_high: LOADWIN puts them at D000:0000 before the dump.
head -c 8192 /dev/urandom > "$expected/page"
{ cat "$expected/page"; printf '\132\245\132'; } > "$drive/WINDOW.BIN"
# The card shows the same window on every page: 512 copies of it.
copies "$expected/page" "$expected/dump" || exit 1
printf '\377\245\001' > "$expected/regs"
for case in FULL DOS2 DOS3; do
    progress D000:0000 $case.BIN 512 dos > "$expected/$case.OUT"
done
progress C800:0000 GAP.BIN 512 dos > "$expected/GAP.OUT"
progress D000:0000 SMALL.BIN 512 dos > "$expected/SMALL.OUT"

# No EMS page frame or upper memory: D000 is plain RAM that nothing
# else uses, where the card's window is played.
dosbox_session run RUN.BAT

# case     status  standard output
check_cases <<CASES
LOADWIN   0   -
FULL      0   FULL.OUT
REGS      0   -
SAME      90  console
A0        96  -
ROMEND    96  -
BIOS      96  -
DOS2      0   DOS2.OUT
DOS3      0   DOS3.OUT
SMALL     0   SMALL.OUT
TINY      91  -
CASES

# A window where there is no card shows the same bytes on every page,
# whatever they are, and nothing changes them during the dump: the dump
# is 512 copies of its first page.
copies_of_first_page() {
    head -c 8192 "$drive/$1" > "$expected/$1.page"
    [ "$(wc -c < "$expected/$1.page")" = 8192 ] && copies "$expected/$1.page" "$expected/$1" &&
        cmp -s "$expected/$1" "$drive/$1" || fail "$1 is not 512 copies of its first page"
}

same "$expected/dump" "$drive/FULL.BIN" "FULL.BIN is not 512 copies of the window"
same "$expected/regs" "$drive/REGS.BIN" "page_low, the byte between and page_high are not FF A5 01"
# Standard output into the dump's own file: the file read back is not
# what the card shows, from the banner on.
message not_held SAME.BIN 0 | crlf > "$expected/SAME.ERR"
same "$expected/SAME.ERR" "$drive/SAME.ERR" "SAME.ERR is not the message of a file that doesn't hold the card's image"
for case in DOS2 DOS3 SMALL; do
    same "$expected/dump" "$drive/$case.BIN" "$case.BIN is not 512 copies of the window"
done
[ ! -e "$drive/TINY.BIN" ] || fail "TINY: a run with too little room left TINY.BIN"
"$python" "$batches/past_block.py" "$drive/SMALL.PST" "$drive/TINY.PST" || fail "a run wrote past its block"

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
        unchanged "$drive/${case}B.REG" "$drive/${case}A.REG" "$case: the registers"
    done
}
# The VGA's memory and BIOS and the system BIOS, from RUN.BAT.
refused A0 ROMEND BIOS

# Upper memory, then an EMS page frame, where DOSBox puts them; FINDRAM
# asks DOS for them as CARDSNAP.COM does.
found() {
    grep -q "^SET $1=[0-9A-F][0-9A-F]" "$drive/FOUND.BAT" || fail "FINDRAM found no $1: $(cat "$drive/FOUND.BAT")"
}
dosbox_session upper UPPER.BAT umb=true
found UMB
check_cases <<CASES
UMB       96  -
UMBREG    96  -
UMB4      96  -
UMB330    96  -
GAP       0   GAP.OUT
CASES
refused UMB UMBREG UMB4 UMB330
# Nor is the gap.
copies_of_first_page GAP.BIN
same "$drive/FOUND.BAT" "$drive/AFTER.BAT" "upper memory is not linked as it was before the runs"
dosbox_session frame FRAME.BAT ems=true
found EMS
check_cases <<CASES
EMS       96  -
EMSREG    96  -
HOOK67    0   -
EMSHOOK   96  -
CASES
refused EMS EMSREG EMSHOOK

finish "CARDSNAP.COM: all DOSBox cases passed"
