"""CARDSNAP.COM's whole dump on the PC of pc.py, with a card at D000 whose
window can read differently each time, and its check pass.

    verified_pages.py <CARDSNAP.COM>

Each page is looked at where the program reads the window, by its REP
MOVSW and REPE CMPSW: the copy or the compare is counted and the window
then shows its next read.  A flaky page shows its last byte with a
different bit flipped on each read, for all its reads or for the first
n, or for every read after its first n, as a card that changed once the
dump had read it.  The DOS version decides the end: a commit (AH=68h)
from 3.30 only, which 3.10 and 3.20 don't have, the close, and a disk
reset (AH=0Dh) after a close that worked.  Then the check pass: the file
opened again for reading, each page selected again (the stores 0 to 511
twice), read back and compared with the window (a page that never read
the same twice is read back but not compared), and the file closed; it
comes once every page is written and the file synced, never between
pages, and past a page that differs it only selects the pages left, so
that the card ends on page 511.  A disk that loses a page write, a read
back that fails or comes up short, and a card that changed after the
dump each end it with 90 and the first page that differs, given alone,
in place of the unsteady pages' message.  Exits 77 to skip when the
unicorn module (Debian: python3-unicorn) can't be imported, and fails
instead under CI.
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
READ_BACK = pc.read_back("OUT.BIN")
READ_ERROR = 0x1E
CHANGED = expect.TrueFirst(2)       # true for the dump's two reads, wrong after them


def not_held(page):
    return pc.message("not_held", file="OUT.BIN", page=page)


def read_back_to(page):
    """The check pass's calls when it stops reading at a page."""
    return READ_BACK[:page + 2] + READ_BACK[-1:]


# DOS      flaky pages (reads wrong;    the machine                     status stderr         pages read calls after the
#          None: all; CHANGED)                                                               back       last write
CASES = [
    ((2, 0), {}, {}, 0, b"", 512, NO_COMMIT + READ_BACK),
    ((3, 0), {}, {}, 0, b"", 512, NO_COMMIT + READ_BACK),
    ((3, 10), {}, {}, 0, b"", 512, NO_COMMIT + READ_BACK),
    ((3, 20), {}, {}, 0, b"", 512, NO_COMMIT + READ_BACK),
    ((3, 30), {}, {}, 0, b"", 512, COMMIT + READ_BACK),
    ((5, 0), {}, {}, 0, b"", 512, COMMIT + READ_BACK),
    ((5, 0), {17: 1, 300: 6}, {}, 0, b"", 512, COMMIT + READ_BACK),
    ((2, 0), {300: None, 17: None}, {}, 92, UNSTEADY_TWO, 512, NO_COMMIT + READ_BACK),
    ((3, 20), {300: None, 17: None}, {}, 92, UNSTEADY_TWO, 512, NO_COMMIT + READ_BACK),
    ((5, 0), {17: None, 300: 7}, {}, 92, UNSTEADY_TWO, 512, COMMIT + READ_BACK),
    # A failed sync is 255, with nothing read back; after unsteady pages
    # their message stands.
    ((3, 30), {}, dict(failing={"commit": 6}), 255, b"", 0, COMMIT),
    ((5, 0), {17: None}, dict(failing={"commit": 6}), 255, UNSTEADY_ONE, 0, COMMIT),
    ((3, 0), {}, dict(failing={"close": 6}), 255, b"", 0, ["close 5"]),
    ((5, 0), {}, dict(failing={"close": 6}), 255, b"", 0, ["commit 5", "close 5"]),
    # The file can't be opened again (the first open found no file, the
    # second no EMS device).
    ((5, 0), {}, dict(failing={("open", 3): 5}), 255, b"", 0, COMMIT + ["open OUT.BIN 00h"]),
    # All read back, but the read handle's close fails.
    ((5, 0), {}, dict(failing={("close", 2): 6}), 255, b"", 512, COMMIT + READ_BACK),
    # A disk that reports a page written whole but keeps other bytes.
    ((5, 0), {}, dict(lost={301}), 90, not_held(300), 301, COMMIT + read_back_to(300)),
    ((2, 0), {}, dict(lost={1}), 90, not_held(0), 1, NO_COMMIT + read_back_to(0)),
    ((5, 0), {}, dict(lost={512}), 90, not_held(511), 512, COMMIT + READ_BACK),
    # A read back that fails, or comes up short.
    ((5, 0), {}, dict(failing={("read", 11): READ_ERROR}), 90, not_held(10), 11, COMMIT + read_back_to(10)),
    ((3, 0), {}, dict(short={1: 0}), 90, not_held(0), 1, NO_COMMIT + read_back_to(0)),
    ((5, 0), {}, dict(short={512: 8191}), 90, not_held(511), 512, COMMIT + READ_BACK),
    # A card that changed once the dump had read it.
    ((5, 0), {0: CHANGED}, {}, 90, not_held(0), 1, COMMIT + read_back_to(0)),
    ((5, 0), {17: 1, 300: CHANGED}, {}, 90, not_held(300), 301, COMMIT + read_back_to(300)),
    # A mismatch is given alone, in place of the unsteady pages' message.
    ((5, 0), {17: None}, dict(lost={301}), 90, not_held(300), 301, COMMIT + read_back_to(300)),
]


def unread_pages(machine):
    """The pages whose read back fails or comes up short."""
    reads = list(machine.get("short", {}))
    reads += [key[1] for key in machine.get("failing", {}) if isinstance(key, tuple) and key[0] == "read"]
    return {n - 1 for n in reads}


def expected_reads(page, flaky, read_back, unread):
    """Copies and compares in pairs until a pair agrees, eight at most;
    then the check pass's compare of a steady page that it read back
    whole."""
    compared = page < read_back and page not in unread and page not in expect.unsteady_pages(flaky)
    return STEADY * (expect.reads_of(page, flaky) // 2) + ["compare"] * compared


def expected_file(flaky, lost):
    """The dump as read, but where the disk lost a write: nothing there
    (the file had nothing)."""
    dump = bytearray(expect.dump_as_read(pc.steady_page, flaky))
    for n in lost:
        dump[(n - 1) * pc.PAGE:n * pc.PAGE] = bytes(pc.PAGE)
    return bytes(dump)


image = pc.load(sys.argv[1])
failures = 0
for dos, flaky, machine, status, stderr, read_back, ends in CASES:
    got = pc.run(image, b" d0 OUT.BIN", dos=dos, card=pc.Card(0xD000, pc.flaky(pc.steady_page, flaky)), **machine)
    calls = got.file_calls()
    first_write = calls.index("write 5 8192")
    last_write = max(i for i, c in enumerate(calls) if c == "write 5 8192")
    stdout = pc.progress(0xD000, "OUT.BIN") + (b"\r\n" if stderr else b"")
    problems = pc.check(got, status=status, stderr=stderr, stdout=stdout,
                        files={"OUT.BIN": expected_file(flaky, machine.get("lost", ()))},
                        stores=pc.page_stores(checked=pc.PAGES if read_back else 0))
    if calls[first_write:last_write + 1] != ["write 5 8192"] * pc.PAGES:
        problems.append("calls between the page writes: %s" % pc.short(calls[first_write:last_write + 1]))
    if calls[last_write + 1:] != ends + ["exit %d" % status]:
        problems.append("calls after the last page %s, not %s" % (
            pc.short(calls[last_write + 1:]), pc.short(ends + ["exit %d" % status])))
    unread = unread_pages(machine)
    wrong_reads = [p for p in range(pc.PAGES) if got.reads.get(p) != expected_reads(p, flaky, read_back, unread)]
    if wrong_reads:
        p = wrong_reads[0]
        problems.append("page %d read as %s, not %s" % (
            p, got.reads.get(p), expected_reads(p, flaky, read_back, unread)))
    failures += pc.report("DOS %d.%02d, flaky %s, %s" % (dos + (flaky, machine)), problems)
if failures:
    sys.exit(1)
print("the verified pages, the end of the dump and its check pass: all %d cases passed" % len(CASES))
