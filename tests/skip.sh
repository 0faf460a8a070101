# What a test script does when a program it needs is missing; sourced.
#
#   skip <reason>
#       exits 77, which ctest counts as a skip, with the reason.  Under CI
#       (CI=true), where .ci/run installs every program a test needs, a
#       missing one means the machine is broken: the test fails instead.
#       Where CARDSNAP_SKIP_NOTE names a file, the reason goes there too,
#       for tests/skipped.sh to show at the end of ctest's output.
skip() {
    if [ "${CI:-}" = true ]; then
        echo "failed: $* (under CI nothing may be skipped)"
        exit 1
    fi
    echo "skipped: $*"
    if [ -n "${CARDSNAP_SKIP_NOTE:-}" ]; then
        mkdir -p "$(dirname "$CARDSNAP_SKIP_NOTE")" && echo "$*" > "$CARDSNAP_SKIP_NOTE"
    fi
    exit 77
}
