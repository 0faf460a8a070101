"""CARDSNAP.COM's whole dump on the PC of pc.py, with a card at D000 whose
window can read differently each time, and its check pass.

    verified_pages.py <CARDSNAP.COM>

Each page is looked at where the program reads the window, by its REP
MOVSW and REPE CMPSW: the copy or the compare is counted and the window
then shows its next read.  A flaky page shows its last byte with a
different bit flipped on each read, for all its reads or for the first
n; a changed page reads true for its first n reads and wrong after
them, as a card that changed once the dump had read it.  The DOS
version decides the end: a commit (AH=68h) from 3.30 only, which 3.10
and 3.20 don't have, the close, and a disk reset (AH=0Dh) after a close
that worked.  Then the check pass: the file opened again for reading,
each page selected again, read back and compared with the window (a
page that never read the same twice is read back but not compared), and
the file closed; it comes once every page is written and the file
synced, never between pages, and past a page that differs it only
selects the pages left, so that the card ends on page 511.  A disk that loses a page write, a read
back that fails or comes up short, and a card that changed after the
dump each end it with 90 and the first page that differs, given alone,
before the unsteady pages.  Exits 77 to skip when the unicorn module
(Debian: python3-unicorn) can't be imported, and fails instead under CI.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pc  # noqa: E402

STEADY = ["copy", "compare"]
UNSTEADY_TWO = b"cardsnap: 2 of 512 pages read differently each time, the first page 17.\r\n"
UNSTEADY_ONE = b"cardsnap: 1 of 512 pages read differently each time, the first page 17.\r\n"
COMMIT = ["commit 5", "close 5", "reset"]
NO_COMMIT = ["close 5", "reset"]
READ_BACK = pc.read_back("OUT.BIN")
READ_ERROR = 0x1E


def not_held(page):
    return b"cardsnap: 'OUT.BIN' does not hold what the card shows, from page %d.\r\n" % page


# DOS      flaky pages    changed   the machine                 status stderr         pages read   calls after the
#          (reads wrong;  pages                                                       back         last write
#          None: all)
CASES = [
    ((2, 0), {}, {}, {}, 0, b"", 512, NO_COMMIT + READ_BACK),
    ((3, 0), {}, {}, {}, 0, b"", 512, NO_COMMIT + READ_BACK),
    ((3, 10), {}, {}, {}, 0, b"", 512, NO_COMMIT + READ_BACK),
    ((3, 20), {}, {}, {}, 0, b"", 512, NO_COMMIT + READ_BACK),
    ((3, 30), {}, {}, {}, 0, b"", 512, COMMIT + READ_BACK),
    ((5, 0), {}, {}, {}, 0, b"", 512, COMMIT + READ_BACK),
    ((5, 0), {17: 1, 300: 6}, {}, {}, 0, b"", 512, COMMIT + READ_BACK),
    ((2, 0), {300: None, 17: None}, {}, {}, 92, UNSTEADY_TWO, 512, NO_COMMIT + READ_BACK),
    ((3, 20), {300: None, 17: None}, {}, {}, 92, UNSTEADY_TWO, 512, NO_COMMIT + READ_BACK),
    ((5, 0), {17: None, 300: 7}, {}, {}, 92, UNSTEADY_TWO, 512, COMMIT + READ_BACK),
    # A failed sync is 255, with nothing read back; after unsteady pages
    # their message stands.
    ((3, 30), {}, {}, dict(failing={"commit": 6}), 255, b"", 0, COMMIT),
    ((5, 0), {17: None}, {}, dict(failing={"commit": 6}), 255, UNSTEADY_ONE, 0, COMMIT),
    ((3, 0), {}, {}, dict(failing={"close": 6}), 255, b"", 0, ["close 5"]),
    ((5, 0), {}, {}, dict(failing={"close": 6}), 255, b"", 0, ["commit 5", "close 5"]),
    # The file can't be opened again (the first open found no file).
    ((5, 0), {}, {}, dict(failing={("open", 2): 5}), 255, b"", 0, COMMIT + ["open OUT.BIN 00h"]),
    # All read back, but the read handle's close fails.
    ((5, 0), {}, {}, dict(failing={("close", 2): 6}), 255, b"", 512, COMMIT + READ_BACK),
    # A disk that reports a page written whole but keeps other bytes.
    ((5, 0), {}, {}, dict(lost={301}), 90, not_held(300), 301, COMMIT + READ_BACK[:302] + ["close 5"]),
    ((2, 0), {}, {}, dict(lost={1}), 90, not_held(0), 1, NO_COMMIT + READ_BACK[:2] + ["close 5"]),
    ((5, 0), {}, {}, dict(lost={512}), 90, not_held(511), 512, COMMIT + READ_BACK),
    # A read back that fails, or comes up short.
    ((5, 0), {}, {}, dict(failing={("read", 11): READ_ERROR}), 90, not_held(10), 11,
     COMMIT + READ_BACK[:12] + ["close 5"]),
    ((3, 0), {}, {}, dict(short={1: 0}), 90, not_held(0), 1, NO_COMMIT + READ_BACK[:2] + ["close 5"]),
    ((5, 0), {}, {}, dict(short={512: 8191}), 90, not_held(511), 512, COMMIT + READ_BACK),
    # A card that changed once the dump had read it.
    ((5, 0), {}, {0: 2}, {}, 90, not_held(0), 1, COMMIT + READ_BACK[:2] + ["close 5"]),
    ((5, 0), {300: 1}, {300: 4}, {}, 90, not_held(300), 301, COMMIT + READ_BACK[:302] + ["close 5"]),
    # A mismatch is given alone, before the unsteady pages.
    ((5, 0), {17: None}, {}, dict(lost={301}), 90, not_held(300), 301, COMMIT + READ_BACK[:302] + ["close 5"]),
]


def expected_reads(page, flaky, read_back, unread=()):
    """Copies and compares in pairs until a pair agrees, eight at most;
    then the check pass's compare of a steady page that it reached and
    read back whole."""
    wrong = flaky.get(page, 0)
    if wrong is None:
        wrong = 8
    pairs = min(4, (wrong + 1) // 2 + 1)
    compared = page < read_back and page not in unread and wrong < 7
    return STEADY * pairs + ["compare"] * compared


def unread_pages(machine):
    """The pages whose read back fails or comes up short."""
    reads = list(machine.get("short", {})) + [key[1] for key in machine.get("failing", {}) if isinstance(key, tuple) and key[0] == "read"]
    return {n - 1 for n in reads}


def expected_file(shown, flaky, lost):
    # Agreed, or never: the last copy, the seventh read.  A lost write
    # leaves nothing where the file had nothing.
    return b"".join(bytes(pc.PAGE) if page + 1 in lost else
                    shown(page, len(expected_reads(page, flaky, 0)) - 1) for page in range(pc.PAGES))


def banner_and_counts(pages):
    return b"Dumping Card at D000:0000 to 'OUT.BIN'\r\n\r\n" + b"".join(
        b"\rPage %3d of 512." % page for page in range(1, pages + 1))


image = pc.load(sys.argv[1])
failures = 0
for dos, flaky, changed, machine, status, stderr, read_back, ends in CASES:
    shown = pc.changed(pc.flaky(pc.steady_page, flaky), changed)
    got = pc.run(image, b" d0 OUT.BIN", dos=dos, card=pc.Card(0xD000, shown), **machine)
    calls = got.file_calls()
    first_write = calls.index("write 5 8192")
    last_write = max(i for i, c in enumerate(calls) if c == "write 5 8192")
    stdout = banner_and_counts(pc.PAGES) + (b"\r\n" if stderr else b"")
    problems = pc.check(got, status=status, stderr=stderr, stdout=stdout,
                        files={"OUT.BIN": expected_file(shown, flaky, machine.get("lost", ()))},
                        stores=pc.page_stores(checked=pc.PAGES if read_back else 0))
    if calls[first_write:last_write + 1] != ["write 5 8192"] * pc.PAGES:
        problems.append("calls between the page writes: %s" % pc.short(calls[first_write:last_write + 1]))
    if calls[last_write + 1:] != ends + ["exit %d" % status]:
        problems.append("calls after the last page %s, not %s" % (
            pc.short(calls[last_write + 1:]), pc.short(ends + ["exit %d" % status])))
    reads = {p: expected_reads(p, flaky, read_back, unread_pages(machine)) for p in range(pc.PAGES)}
    wrong_reads = [p for p in range(pc.PAGES) if got.reads.get(p) != reads[p]]
    if wrong_reads:
        p = wrong_reads[0]
        problems.append("page %d read as %s, not %s" % (p, got.reads.get(p), reads[p]))
    failures += pc.report("DOS %d.%02d, flaky %s, changed %s, %s" % (dos + (flaky, changed, machine)), problems)
if failures:
    sys.exit(1)
print("the verified pages, the end of the dump and its check pass: all %d cases passed" % len(CASES))
