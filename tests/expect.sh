# What a cardsnap program must show, written once for the shell tests
# (tests/dos/dosbox.sh, tests/kernel/kernel_run.sh,
# tests/package/check_deb.sh); sourced, not run.  The Python tests have
# the same in tests/expect.py, the C++ tests in tests/expect.h.
#
#   usage
#       the usage text
#   message <name> [<field> ...]
#       a message on standard error, by expect.py's name for it, its
#       fields in the order that its text names them:
#         cant_open <file>, itself <file> <what>, refused <file> <phrase>,
#         bad_address <addr>, unreachable <window> <reason>,
#         cant_write <file>, interrupted, unsteady <count> <first>,
#         not_held <file> <page>, no_memory, old_dos
#       the reasons and the Linux program's phrases are variables below
#   crlf
#       its input with DOS's CR LF for each line end: message ... | crlf
#   progress <window> <file> <pages> [dos]
#       the banner, then each page's count after a lone CR, up to the
#       page given; with dos, DOS's CR LF for each line end
#   copies <page> <dump>
#       <dump> made of 512 copies of the file <page>, by doubling: what
#       a dump of a place where no card answers holds
#   unchanged <before> <after> <what>
#       the bytes read at a place before a run and after it are there
#       and the same: the run stored nothing there
#   same <file> <file> <what>
#
# fail counts into $failures; finish <message> [<folder>] ends the script
# with the count, naming the folder of the results ($drive when not given),
# or with the message when nothing failed.

usage() {
    printf "usage: cardsnap <addr> <file>\n  <addr> is like 'dc'\n  <file> is filename\n"
}

message() {
    case $1 in
    cant_open) printf "cardsnap: can't open '%s' for output.\n" "$2" ;;
    itself) printf "cardsnap: '%s' is the %s itself.\n" "$2" "$3" ;;
    refused) printf "cardsnap: '%s' %s.\n" "$2" "$3" ;;
    bad_address) printf "cardsnap: bad address '%s'.\n" "$2" ;;
    unreachable) printf "cardsnap: can't reach the card at %s: %s.\n" "$2" "$3" ;;
    cant_write) printf "cardsnap: can't write to '%s'.\n" "$2" ;;
    interrupted) printf 'cardsnap: interrupted.\n' ;;
    unsteady) printf 'cardsnap: %s of 512 pages read differently each time, the first page %s.\n' "$2" "$3" ;;
    not_held) printf "cardsnap: '%s' does not hold what the card shows, from page %s.\n" "$2" "$3" ;;
    no_memory) printf 'cardsnap: not enough memory.\n' ;;
    old_dos) printf 'cardsnap: needs DOS 2.0 or later.\n' ;;
    *) echo "expect.sh: no message named '$1'" >&2; return 1 ;;
    esac
}

crlf() { awk '{ printf "%s\r\n", $0 }'; }

# The reasons of every program, for a place that is not the card's.
reason_ram="there is system RAM at that place; give the card's own address"
reason_1mib="the card's window and registers must lie below 1 MiB"
reason_video="there is video memory at that place; give the card's own address"
reason_rom="there is a ROM at that place; give the card's own address"
# The Linux program's reasons, where /dev/mem is refused.
reason_root_only="/dev/mem is for root only; run cardsnap as root"
reason_map_hidden="the system's memory map is hidden (it needs CAP_SYS_ADMIN); run it as root"
reason_rawio="/dev/mem needs CAP_SYS_RAWIO; run cardsnap as root with that capability"
reason_user_namespace="/dev/mem can't be opened from a user namespace; run cardsnap as root outside a user namespace"
reason_not_the_device="/dev/mem is not the kernel's memory device (character device 1:1)"
reason_unexplained="the kernel refuses /dev/mem even to root here (a lockdown raised since boot, or a security module)"
reason_lockdown="the kernel's lockdown forbids /dev/mem; boot with lockdown off"
# What the Linux program says of the files it refuses: message refused.
is_the_console="is the console itself"
is_the_memory="is the machine's memory"
is_no_storage="is not storage"
is_in_use="is in use"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
same() { cmp -s "$1" "$2" || fail "$3"; }

progress() {
    end='\n'
    [ "${4:-}" != dos ] || end='\r\n'
    printf "Dumping Card at %s to '%s'$end$end" "$1" "$2"
    page=1
    while [ "$page" -le "$3" ]; do
        printf '\rPage %3d of 512.' $page
        page=$((page + 1))
    done
}

copies() {
    cp "$1" "$2.copies" || return 1
    for doubling in 1 2 3 4 5 6 7 8 9; do
        cat "$2.copies" "$2.copies" > "$2.double" && mv "$2.double" "$2.copies" || return 1
    done
    mv "$2.copies" "$2"
}

unchanged() {
    if [ ! -s "$1" ] || [ ! -s "$2" ]; then
        fail "$3: the bytes at the place were not read both before and after the run"
    elif ! cmp -s "$1" "$2"; then
        fail "$3: the bytes at the place went from $(od -An -tx1 "$1" | tr -s ' \n' ' ')to $(od -An -tx1 "$2" | tr -s ' \n' ' ')"
    fi
}

finish() {
    [ $failures -eq 0 ] || { echo "$failures failures; the results are in ${2:-$drive}"; exit 1; }
    echo "$1"
    exit 0
}
