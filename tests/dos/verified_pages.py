"""CARDSNAP.COM's whole dump on the PC of pc.py, with a card at D000 whose
window can read differently each time.

    verified_pages.py <CARDSNAP.COM>

Each page is looked at where the program reads the window, by its REP
MOVSW and REPE CMPSW: the copy or the compare is counted and the window
then shows its next read.  A flaky page shows its last byte with a
different bit flipped on each read, for all its reads or for the first
n.  The DOS version decides the end: a commit (AH=68h) from 3.30 only,
which 3.10 and 3.20 don't have, the close, and a disk reset (AH=0Dh)
after a close that worked.  Exits 77 to skip when the unicorn module
(Debian: python3-unicorn) can't be imported, and fails instead under CI.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pc  # noqa: E402
from pc import expect  # noqa: E402

STEADY = ["copy", "compare"]
UNSTEADY_TWO = pc.message("unsteady", count=2, first=17)
UNSTEADY_ONE = pc.message("unsteady", count=1, first=17)
COMMIT = ["commit 5", "close 5", "reset"]
NO_COMMIT = ["close 5", "reset"]

# DOS      flaky pages (reads wrong;   failing   calls after the last write  status stderr
#          None: all of them)
CASES = [
    ((2, 0), {}, {}, NO_COMMIT, 0, b""),
    ((3, 0), {}, {}, NO_COMMIT, 0, b""),
    ((3, 10), {}, {}, NO_COMMIT, 0, b""),
    ((3, 20), {}, {}, NO_COMMIT, 0, b""),
    ((3, 30), {}, {}, COMMIT, 0, b""),
    ((5, 0), {}, {}, COMMIT, 0, b""),
    ((5, 0), {17: 1, 300: 6}, {}, COMMIT, 0, b""),
    ((2, 0), {300: None, 17: None}, {}, NO_COMMIT, 92, UNSTEADY_TWO),
    ((3, 20), {300: None, 17: None}, {}, NO_COMMIT, 92, UNSTEADY_TWO),
    ((5, 0), {17: None, 300: 7}, {}, COMMIT, 92, UNSTEADY_TWO),
    ((3, 30), {}, {"commit": 6}, COMMIT, 255, b""),
    ((5, 0), {17: None}, {"commit": 6}, COMMIT, 255, UNSTEADY_ONE),
    ((3, 0), {}, {"close": 6}, ["close 5"], 255, b""),
    ((5, 0), {}, {"close": 6}, ["commit 5", "close 5"], 255, b""),
]


def expected_reads(page, flaky):
    """Copies and compares in pairs until a pair agrees, eight at most."""
    return STEADY * (expect.reads_of(page, flaky) // 2)


image = pc.load(sys.argv[1])
failures = 0
for dos, flaky, failing, after_last_write, status, stderr in CASES:
    got = pc.run(image, b" d0 OUT.BIN", dos=dos, card=pc.Card(0xD000, pc.flaky(pc.steady_page, flaky)),
                 failing=failing)
    calls = got.file_calls()
    last_write = max(i for i, c in enumerate(calls) if c == "write 5 8192")
    stdout = pc.progress(0xD000, "OUT.BIN") + (b"\r\n" if stderr else b"")
    problems = pc.check(got, status=status, stderr=stderr, stdout=stdout,
                        files={"OUT.BIN": expect.dump_as_read(pc.steady_page, flaky)})
    if calls[last_write + 1:] != after_last_write + ["exit %d" % status]:
        problems.append("calls after the last page %s, not %s" % (
            calls[last_write + 1:], after_last_write + ["exit %d" % status]))
    wrong_reads = [p for p in range(pc.PAGES) if got.reads.get(p) != expected_reads(p, flaky)]
    if wrong_reads:
        p = wrong_reads[0]
        problems.append("page %d read as %s, not %s" % (p, got.reads.get(p), expected_reads(p, flaky)))
    failures += pc.report("DOS %d.%02d, flaky %s, failing %s" % (dos + (flaky, failing)), problems)
if failures:
    sys.exit(1)
print("the verified pages and the end of the dump: all %d cases passed" % len(CASES))
