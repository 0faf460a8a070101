#!/bin/sh
# CARDSNAP.COM under DOSBox at critical errors and Ctrl-C, which FAULT.COM
# raises at a chosen call as DOS does, or types into the keyboard buffer
# (with SETBREAK.COM setting BREAK ON or OFF): one DOSBox run of
# BREAKS.BAT under DOS 3.30, one under DOS 3.00 and one under DOS 2.00
# (no Fail in either: it came with 3.10); the files they leave in the
# mounted folder are checked here, each dump's bytes against the pages before its end.
#   dosbox_breaks.sh <CARDSNAP.COM> <folder of the fixture .COMs and STATUS.BAT> <folder of the .BATs> <work folder>
# Skips, with the reason (tests/skip.sh), when DOSBox is not installed.
com=$1 fixtures=$2 batches=$3 work=$4
. "$batches/dosbox.sh"

rm -rf "$work"
drive=$work/c expected=$work/expected
mkdir -p "$drive" "$expected" || exit 1

# The window's 8,192 bytes, then the three register bytes, for LOADWIN;
# the card shows them on every page.
head -c 8192 /dev/urandom > "$expected/page"
{ cat "$expected/page"; printf '\132\245\132'; } > "$work/WINDOW.BIN"
# The first n pages of the dump.
pages() {
    n=0
    while [ $n -lt "$1" ]; do cat "$expected/page"; n=$((n + 1)); done
}

# case     status  pages in   counts  then, after a line end for all but
#                   the file   shown   cant_open, the message on standard
#                                      error, of the case's file (console:
#                                      standard output was not redirected)
cat > "$work/cases" <<'CASES'
CREATE     98      none       -       cant_open
ABORT10    95      10         11      cant_write
IGNORE10   95      10         11      cant_write
CLOSE      255     any        512     -
RETRY      0       512        512     -
BANNER     94      0          0       interrupted
BREAK3     94      3          3       interrupted
BREAK200   94      200        200     interrupted
KEYC3      94      3          3       interrupted
KEYB200    94      200        200     interrupted
KEYB3CON   94      3          console -
KEYB3OFF   94      3          3       interrupted
KEYC200O   94      200        200     interrupted
KEYC3CON   94      3          console -
F11        0       512        512     -
CHECKON    94      512        512     interrupted
CHECKOFF   94      512        512     interrupted
CHECK23    94      512        512     interrupted
CASES

while read -r case status kept counts err; do
    file=$case.BIN
    [ "$counts" = console ] || {
        [ "$counts" = - ] || progress D000:0000 "$file" "$counts" dos
        [ "$err" = - ] || {
            [ "$err" = cant_open ] || printf '\r\n'
            message "$err" "$file" | crlf
        }
    } > "$expected/$case.OUT"
    case $kept in
        [0-9]*) pages "$kept" > "$expected/$case.BIN" ;;
    esac
done < "$work/cases"

for state in ON OFF; do
    printf 'BREAK is %s\r\n' "$(echo $state | tr A-Z a-z)" > "$expected/BREAK$state"
done

for version in "3 30" "3 0" "2 0"; do
    rm -rf "$drive" && mkdir "$drive" || exit 1
    cp "$com" "$drive/CARDSNAP.COM" && cp "$fixtures/LOADWIN.COM" "$fixtures/FAULT.COM" \
        "$fixtures/SETBREAK.COM" "$fixtures/TYPEKEY.COM" "$work/WINDOW.BIN" "$drive" &&
        cp "$batches/BREAKS.BAT" "$fixtures/STATUS.BAT" "$drive" || exit 1
    number=$(printf '%d.%02d' $version)
    dos="DOS $number"
    echo "$dos:"
    dosbox_session "dos${version% *}${version#* }" "BREAKS $version"
    grep -q "Reported DOS version $number\." "$drive/VERSION.OUT" ||
        fail "$dos: VER SET did not take; VER says: $(cat "$drive/VERSION.OUT")"

    {
        echo "LOADWIN 0 -"
        while read -r case status kept counts err; do
            [ "$counts" = console ] && echo "$case $status console" || echo "$case $status $case.OUT"
        done < "$work/cases"
    } > "$work/outputs"
    check_cases < "$work/outputs"
    for state in ON OFF; do
        same "$expected/BREAK$state" "$drive/BREAK$state.OUT" "$dos: SETBREAK $state did not take: $(cat "$drive/BREAK$state.OUT")"
    done
    [ "$(tr -d '\r' < "$drive/F11KEY.OUT")" = 8500 ] ||
        fail "$dos: F11 did not wait after the dump: TYPEKEY found $(cat "$drive/F11KEY.OUT")"
    for key in CHECKONK CHECKOFK; do
        [ "$(tr -d '\r' < "$drive/$key.OUT")" = none ] ||
            fail "$dos: the Ctrl-C of the check pass was left waiting: TYPEKEY found $(cat "$drive/$key.OUT")"
    done
    while read -r case status kept counts err; do
        case $kept in
            none) [ ! -e "$drive/$case.BIN" ] || fail "$dos, $case: the failed create left $case.BIN" ;;
            any) ;;
            *) same "$expected/$case.BIN" "$drive/$case.BIN" "$dos, $case: $case.BIN is not the first $kept pages" ;;
        esac
    done < "$work/cases"
done

finish "CARDSNAP.COM: all critical error and Ctrl-C cases passed under DOS 3.30, 3.00 and 2.00"
