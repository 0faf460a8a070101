"""The shared cases (cases.tsv) for build/cardsnap on a real kernel, in
the guest of tests/kernel: `prepare` lays out a folder for each case and
the list the guest runs, which kernel_run.sh puts on the plain boot's
results disk; the guest (guest_init.sh) runs each case in its folder
with busybox and leaves what it did beside it; `check` judges that here.

    kernel.py prepare <folder>
    kernel.py check <folder>

The folder holds list (a line a case: its name, the watched address or
-, its arguments), a folder for each case, which holds CASE.BIN before
the run where the row says so and whatever the program leaves, and,
beside it, CASE.st (the status), .out, .err and, where the case is
watched, .bef and .aft (the three bytes at the would-be registers, one
devmem line each).  d0.window is the window at D0000 as the guest read
it before the cases, as 64-bit devmem words.

The card at D0 is the QEMU PC's free place there: no card answers the
page stores, and every page shows the same 8 KiB, so a dump is 512
copies of the window, as under DOSBox.  Its registers at D2000 keep
nothing that is stored, so the dumps' stores can't be seen; a refused
place's registers are watched where the PC keeps what is stored there
(WATCHED): set to 5A A5 5A just before the run, they must hold it after.
@null is /dev/null.  Rows whose card reads differently, or that need a
floppy's room or a break waiting, are left out, and named.
"""
import os
import shutil
import sys

import table

NULL = "/dev/null"
WINDOW = 0xD0000
# The places whose three bytes at window + 0x2000 keep a store in the
# guest, as (address byte: what is there): low RAM that the kernel
# reserves and leaves unused, and the text screen's second page.  The
# others don't show one: the free place at D0 and the video BIOS are
# read-only there, A1000 is VGA memory that text mode leaves unmapped,
# and past 1 MiB is the kernel's own RAM, which the guest must not touch.
WATCHED = {0x00: "RAM", 0x0D: "RAM", 0x10: "RAM", 0xB8: "the text screen"}
MARK = b"\x5a\xa5\x5a"


def place(case):
    """The address byte of the case's window: its own, or D0 where
    <addr> holds none."""
    at = table.address_byte(case)
    return 0xD0 if at is None else at


def watched(case):
    """The first register's physical address, or None where a store
    there can't be seen."""
    at = place(case)
    return at * 0x1000 + 0x2000 if at in WATCHED else None


def cases_run():
    cases = table.read_cases()
    return cases, [case for case in cases if table.runs(case, "kernel")]


def prepare(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    long_file = table.long_file()
    lines = []
    for case in cases_run()[1]:
        name = case["case"]
        os.makedirs(os.path.join(folder, name))
        before = table.before_bytes(case, long_file)
        if before is not None:
            with open(os.path.join(folder, name, table.file_name(case)), "wb") as f:
                f.write(before)
        at = watched(case)
        words = table.arguments(case, table.file_name(case), NULL)
        lines.append("%s %s %s\n" % (name, "-" if at is None else "%X" % at, " ".join(words)))
    with open(os.path.join(folder, "list"), "w") as f:
        f.writelines(lines)


def devmem_bytes(text, size):
    """devmem's lines ("0x5A", or 64-bit words) as the bytes they read."""
    if text is None:
        return None
    return b"".join(int(word, 16).to_bytes(size, "little") for word in text.split())


def check_case(folder, case, dump, long_file):
    name = case["case"]
    at = lambda ext: os.path.join(folder, name + ext)
    problems = []
    got = (table.read_left(at(".st")) or b"").strip().decode(errors="replace")
    if got != str(case["status"]):
        problems.append("status %s, not %d" % (got or "missing", case["status"]))
    for what, ext, field in (("standard output", ".out", "stdout"), ("standard error", ".err", "stderr")):
        want = table.expected_text(case[field], case, table.file_name(case), null=NULL)
        problems.append(table.difference(what, table.read_left(at(ext)), want))
    if watched(case) is not None:
        before = devmem_bytes(table.read_left(at(".bef")), 1)
        after = devmem_bytes(table.read_left(at(".aft")), 1)
        if before != MARK:
            problems.append("the registers at %X held %r before the run, not %r" % (watched(case), before, MARK))
        problems.append(table.expect.registers_changed(before, after, table.page_stores(case)))
    want = table.expected_file(case, dump, long_file)
    left = sorted(os.listdir(os.path.join(folder, name)))
    wanted = [] if want is None else [table.file_name(case)]
    if left != wanted:
        problems.append("files left %s, not %s" % (left, wanted))
    if want is not None:
        kept = table.read_left(os.path.join(folder, name, wanted[0]))
        problems.append(table.difference(table.file_name(case), kept, want))
    return [p for p in problems if p]


def check(folder):
    window = devmem_bytes(table.read_left(os.path.join(folder, "d0.window")), 8)
    if window is None or len(window) != table.PAGE:
        print("FAIL: the window at D0000 was not read before the cases")
        sys.exit(1)
    dump = table.expect.copies(window)
    long_file = table.long_file()
    cases, run = cases_run()
    failures = 0
    for case in run:
        problems = check_case(folder, case, dump, long_file)
        for problem in problems:
            print("FAIL: %s: %s" % (case["case"], problem))
        failures += bool(problems)
    if failures:
        print("%d of %d shared cases failed on the real kernel; their folders are in %s" % (
            failures, len(run), folder))
        sys.exit(1)
    left_out = table.left_out_by(cases, "kernel")
    print("cardsnap on a real kernel: all %d shared cases passed%s" % (
        len(run), "; left out: " + left_out if left_out else ""))


if sys.argv[1] == "prepare":
    prepare(sys.argv[2])
else:
    check(sys.argv[2])
