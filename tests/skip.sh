# What a test script does when a program it needs is missing; sourced.
#
#   skip <reason>
#       exits 77, which ctest counts as a skip, with the reason.  Under CI
#       (CI=true), where .ci/run installs every program a test needs, a
#       missing one means the machine is broken: the test fails instead.
skip() {
    if [ "${CI:-}" = true ]; then
        echo "failed: $* (under CI nothing may be skipped)"
        exit 1
    fi
    echo "skipped: $*"
    exit 77
}
