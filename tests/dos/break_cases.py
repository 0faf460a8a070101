"""CARDSNAP.COM at critical errors and at Ctrl-C, on the PC of pc.py.

    break_cases.py <CARDSNAP.COM>

Critical errors: a call meets one (a page write, the open, the create,
a write to standard output, the commit, the close, and the check pass's
open, reads and close), and the handler before the program's (the user,
at DOS's prompt) answers; the program's own int 24h handler keeps Retry
and turns Abort and Ignore into a failed call: Fail where DOS offers it
(AH bit 3, from DOS 3.10 on), else Ignore with the call marked as
failed.  What its handler answered is recorded, and DOS then does with
the answer what DOS does (an answer that AH does not allow is made Fail,
and a Fail that it does not allow Abort, which ends the program with
status 0).  Breaks: Ctrl-C or Ctrl-Break in the BIOS keyboard
buffer once a page has been written, which the program takes itself,
and Ctrl-C seen by DOS at a call, which calls the program's int 23h;
during the dump or during its check pass, which stops as the dump does,
the file whole but not checked.  Each case compares the file's bytes
with the pages before the end, the console's bytes, the status, the
keys left and the stores (pc.check: and that each Ctrl-Break reached
the int 1Bh handler that was there before the run).  Exits 77 to skip when
the unicorn module (Debian: python3-unicorn) can't be imported, and
fails instead under CI.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pc  # noqa: E402

CARD = pc.Card(0xD000)
LONG = pc.expect.long_file()
LONG_DUMPED = pc.dump_of(CARD) + LONG[pc.PAGES * pc.PAGE:]
CANT_WRITE = pc.message("cant_write", file="OUT.BIN")
CANT_OPEN = pc.message("cant_open", file="OUT.BIN")
INTERRUPTED = pc.message("interrupted")
A_KEY = 0x1E61  # 'a'


def pages(n):
    return pc.dump_of(CARD, n)


def stopped(counts, kept, stderr, status, file=None):
    """A dump that stopped after the count of a page, with its line end
    and its message, holding the pages kept."""
    return dict(status=status, stdout=pc.progress(0xD000, "OUT.BIN", counts) + b"\r\n", stderr=stderr,
                files={"OUT.BIN": pages(kept) if file is None else file})


WHOLE = dict(status=0, stdout=pc.progress(0xD000, "OUT.BIN"), stderr=b"", files={"OUT.BIN": pages(pc.PAGES)})
WRITE_FAILED = stopped(11, 10, CANT_WRITE, 95)
# The check pass's read of page 10 failed.
NOT_HELD = stopped(512, 512, pc.message("not_held", file="OUT.BIN", page=10), 90)


def unchecked(pages):
    """A whole dump whose check pass a break stopped before the given
    page: the pages before it selected again."""
    return dict(stopped(512, 512, INTERRUPTED, 94), stores=pc.page_stores(checked=pages))

# DOS      call       n   user's   AH offered  the program's  what the run shows
#                         answer   (None: DOS's) answer
CRITICAL = [
    ((3, 30), "write", 11, "abort", None, 3, WRITE_FAILED),
    ((3, 30), "write", 11, "ignore", None, 3, WRITE_FAILED),
    ((3, 30), "write", 11, "fail", None, 3, WRITE_FAILED),
    ((3, 30), "write", 11, "retry", None, 1, WHOLE),
    ((3, 10), "write", 11, "abort", None, 3, WRITE_FAILED),
    ((3, 0), "write", 11, "abort", None, 0, WRITE_FAILED),
    # Before 3.10 no Fail, whatever AH's bits hold: DOS would abort.
    ((3, 0), "write", 11, "abort", 0x39, 0, WRITE_FAILED),
    ((2, 0), "write", 11, "ignore", None, 0, WRITE_FAILED),
    ((2, 0), "write", 11, "retry", None, 1, WHOLE),
    # Retry and Ignore offered, Fail not.
    ((3, 30), "write", 11, "abort", 0x31, 0, WRITE_FAILED),
    ((3, 30), "write", 11, "retry", 0x31, 1, WHOLE),
    # The open of a longer file: nothing created over it, its bytes kept.
    ((3, 30), "open", 1, "fail", None, 3, dict(status=98, stdout=b"", stderr=CANT_OPEN, files={"OUT.BIN": LONG})),
    ((3, 30), "open", 1, "abort", None, 3, dict(status=98, stdout=b"", stderr=CANT_OPEN, files={"OUT.BIN": LONG})),
    ((3, 0), "open", 1, "abort", None, 0, dict(status=98, stdout=b"", stderr=CANT_OPEN, files={"OUT.BIN": LONG})),
    ((3, 30), "create", 1, "abort", None, 3, dict(status=98, stdout=b"", stderr=CANT_OPEN, files={})),
    ((2, 0), "create", 1, "abort", None, 0, dict(status=98, stdout=b"", stderr=CANT_OPEN, files={})),
    # A write to standard output that fails costs its text, not the dump.
    ((3, 30), "stdout", 1, "ignore", None, 3, "console"),
    ((3, 30), "stdout", 20, "abort", None, 3, "console"),
    ((2, 0), "stdout", 20, "ignore", None, 0, "console"),
    # The end: a failed commit or close is a failed dump.
    ((3, 30), "commit", 1, "abort", None, 3, dict(WHOLE, status=255)),
    ((3, 30), "close", 1, "abort", None, 3, dict(WHOLE, status=255)),
    ((3, 0), "close", 1, "abort", None, 0, dict(WHOLE, status=255)),
    # The check pass: a file that can't be opened again (the third open,
    # after the dump's and the EMS device's), a read back that fails
    # (page 10), the read handle's close.
    ((3, 30), "open", 3, "fail", None, 3, dict(WHOLE, status=255, files={"OUT.BIN": LONG_DUMPED})),
    ((3, 30), "read", 11, "abort", None, 3, NOT_HELD),
    ((2, 0), "read", 11, "ignore", None, 0, NOT_HELD),
    ((3, 30), "read", 11, "retry", None, 1, WHOLE),
    ((3, 30), "close", 2, "abort", None, 3, dict(WHOLE, status=255)),
]

# An open under DOS 2, whose critical error the program can only answer
# with Ignore, and which DOS then fails with "file not found", as a DOS
# may: nothing is created over the longer file.
IGNORED_OPEN = pc.Critical("open", 1, "abort", ignored=pc.ERROR_FILE_NOT_FOUND)

# DOS      keys in the buffer         DOS sees Ctrl-C   what the run shows        keys left
#          {after the n-th page: key}  at a call       machine
BREAKS = [
    ((3, 30), {3: pc.CTRL_C}, [], stopped(3, 3, INTERRUPTED, 94), []),
    ((3, 30), {3: pc.CTRL_BREAK}, [], stopped(3, 3, INTERRUPTED, 94), []),
    ((2, 0), {200: pc.CTRL_C}, [], stopped(200, 200, INTERRUPTED, 94), []),
    ((5, 0), {0: pc.CTRL_BREAK}, [], stopped(0, 0, INTERRUPTED, 94), []),
    ((5, 0), {511: pc.CTRL_C}, [], stopped(511, 511, INTERRUPTED, 94), []),
    # Typed during the last page's write, or during the check pass's
    # 100th read: with BREAK OFF the key waits in the buffer, with BREAK
    # ON DOS takes it at its next call and calls int 23h; the pass stops
    # before its next page either way.
    ((5, 0), {512: pc.CTRL_C}, [], unchecked(0), []),
    ((5, 0), {("read", 100): pc.CTRL_C}, [], unchecked(100), []),
    ((3, 30), {("read", 100): pc.CTRL_BREAK}, [], unchecked(100), []),
    ((2, 0), {("read", 100): pc.CTRL_C}, [], unchecked(100), []),
    ((5, 0), {}, [("read", 101)], unchecked(101), []),
    ((3, 30), {}, [("close", 1)], unchecked(0), []),
    ((5, 0), {3: A_KEY}, [], WHOLE, [A_KEY]),
    ((3, 30), {}, [("write", 3)], stopped(3, 3, INTERRUPTED, 94), []),
    ((2, 0), {}, [("write", 200)], stopped(200, 200, INTERRUPTED, 94), []),
    ((3, 30), {}, [("stdout", 1)], stopped(0, 0, INTERRUPTED, 94), []),
    # Ctrl-C at the first DOS calls, the version and the standard
    # handles' copies, before the file is opened: the handlers are in
    # place, and the dump stops before its first page.
    ((3, 30), {}, [("call", 1)], stopped(0, 0, INTERRUPTED, 94), []),
    ((2, 0), {}, [("call", 2)], stopped(0, 0, INTERRUPTED, 94), []),
    ((5, 0), {}, [("call", 4)], stopped(0, 0, INTERRUPTED, 94), []),
    # A DOS whose console check takes the Ctrl-Break key before the
    # program's peek: int 1Bh, at the key, has seen it.
    ((2, 0), {3: pc.CTRL_BREAK}, [], stopped(3, 3, INTERRUPTED, 94), [], dict(eats_break=True)),
    ((5, 0), {200: pc.CTRL_BREAK}, [], stopped(200, 200, INTERRUPTED, 94), [], dict(eats_break=True)),
    # An enhanced keyboard: its own keys stay for whoever reads next, and
    # a break behind them is not seen while they wait.
    ((5, 0), {3: pc.F11}, [], WHOLE, [pc.F11], dict(enhanced=True)),
    ((5, 0), {3: pc.CTRL_UP}, [], WHOLE, [pc.CTRL_UP], dict(enhanced=True)),
    ((5, 0), {3: pc.CTRL_C}, [], stopped(3, 3, INTERRUPTED, 94), [], dict(enhanced=True)),
    ((5, 0), {0: pc.CTRL_BREAK}, [], stopped(0, 0, INTERRUPTED, 94), [], dict(enhanced=True)),
]


def less_one_write(got, n):
    """The whole dump's console text without the n-th write to standard
    output, the one that failed."""
    writes = [int(c.split()[2]) for c in got.calls if c.startswith("write 1 ")]
    at = sum(writes[:n - 1])
    whole = pc.progress(0xD000, "OUT.BIN")
    return dict(WHOLE, stdout=whole[:at] + whole[at + writes[n - 1]:])


image = pc.load(sys.argv[1])
failures = 0
for dos, kind, n, answer, offered, answered, want in CRITICAL:
    files = {"OUT.BIN": LONG} if kind == "open" else {}
    got = pc.run(image, b" d0 OUT.BIN", dos=dos, card=CARD, files=files,
                 critical=[pc.Critical(kind, n, answer, offered)])
    if want == "console":
        want = less_one_write(got, n)
    offered = offered if offered is not None else pc.default_offered(dos, kind)
    problems = pc.check(got, answers=[(kind, offered, answer, answered)], **want)
    failures += pc.report("DOS %d.%02d, %s %d answered %s (AH=%02Xh)" % (dos + (kind, n, answer, offered)), problems)
got = pc.run(image, b" d0 OUT.BIN", dos=(2, 0), card=CARD, files={"OUT.BIN": LONG}, critical=[IGNORED_OPEN])
failures += pc.report("DOS 2.00, open answered Ignore, then file not found", pc.check(
    got, status=98, stdout=b"", stderr=CANT_OPEN, files={"OUT.BIN": LONG}, answers=[("open", 0, "abort", 0)]))
for dos, keys, breaks, want, left, *machine in BREAKS:
    got = pc.run(image, b" d0 OUT.BIN", dos=dos, card=CARD, keys=keys, breaks=breaks, **(machine or [{}])[0])
    problems = pc.check(got, keys=left, **want)
    failures += pc.report("DOS %d.%02d, keys %s, Ctrl-C at %s %s" % (dos + (keys, breaks, machine)), problems)
if failures:
    sys.exit(1)
print("critical errors and breaks: all %d cases passed" % (len(CRITICAL) + 1 + len(BREAKS)))
