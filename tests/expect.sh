# What a cardsnap program must show, written once for the shell tests
# (tests/dos/dosbox.sh, tests/kernel/kernel_run.sh); sourced, not run.
# The Python tests have the same in tests/expect.py.
#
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
