"""The shared cases (cases.tsv) for CARDSNAP.COM under DOSBox, all in one
session: `prepare` writes CASES.BAT and its inputs into the folder that
becomes C: and the floppy image for @full; dosbox.sh runs the session;
`check` compares what each case left.

    dosbox.py prepare <drive folder> <floppy image>
    dosbox.py check <drive folder>

DOSBox's card is its RAM at D000, which LOADWIN.COM fills with the bytes
of WINDOW.BIN before each case, 5A A5 5A over its registers: every page
shows the same window, so a dump is 512 copies of it.  PEEK.COM reads
the three bytes at the registers of the case's place into CASE.BEF
before the run and CASE.AFT after it: what the case stored.  Each case
runs through ERRTO.COM, which sends standard error to CASE.ERR, with
standard output to CASE.OUT, and STATUS.BAT writes its status to
CASE.ST.  @full is A:\\CASE.BIN on an empty 1.44 MB floppy, copied back
to CASE.FLP after the run.  @null is NUL.  A card that changes once it
is dumped is played by CHANGE.COM, which changes the window at the disk
reset after the dump's close; a break waiting at the start, by
TYPEKEY.COM, which types it just before.  A row that says DOSBox can't
run it (a card whose reads differ: DOSBox's RAM reads the same each
time) is left out, and named.  Text that DOS prints ends its lines with
CR LF.
"""
import os
import random
import re
import sys

import table

INPUTS = ["CARDSNAP.COM", "LOADWIN.COM", "CHANGE.COM", "PEEK.COM", "ERRTO.COM", "TYPEKEY.COM", "STATUS.BAT",
          "CASES.BAT", "WINDOW.BIN"]
NULL = table.NULL["dosbox"]
# A card that reads true at first and then differently, "0+2": as every
# page is the one window, only a change from page 0 on can be played.
CHANGED_FROM_PAGE_0 = re.compile(r"0\+[0-9]+")
# page_low, the byte between and page_high, marked for LOADWIN.
REGISTERS = b"\x5a\xa5\x5a"


def full_name(case):
    return "A:\\" + table.file_name(case)


def runs_here(case):
    if not table.runs(case, "dosbox"):
        return False
    if case["card"] != "-" and not CHANGED_FROM_PAGE_0.fullmatch(case["card"]):
        raise SystemExit("%s: DOSBox can't play the card %s; the row must leave dosbox out"
                         % (case["case"], case["card"]))
    return True


def place(case):
    """The address byte whose registers PEEK reads: the case's own, or
    the card's where <addr> holds none."""
    at = table.address_byte(case)
    return "%02X" % (0xD0 if at is None else at)


def empty_floppy(path):
    """An empty 1.44 MB floppy, FAT12, made by hand: the boot sector with
    its parameters, two FATs of 9 sectors and a root folder of 14
    sectors, leaving table.ROOM bytes for the dump."""
    image = bytearray(1474560)
    boot = (b"\xeb\x3c\x90CARDSNAP\x00\x02\x01\x01\x00\x02\xe0\x00\x40\x0b\xf0\x09\x00"
            b"\x12\x00\x02\x00")
    image[0:len(boot)] = boot
    image[510:512] = b"\x55\xaa"
    for fat in (1, 10):
        image[fat * 512:fat * 512 + 3] = b"\xf0\xff\xff"
    with open(path, "wb") as f:
        f.write(image)


def prepare(drive, floppy):
    rng = random.Random(1)
    with open(os.path.join(drive, "WINDOW.BIN"), "wb") as f:
        f.write(rng.randbytes(table.PAGE) + REGISTERS)
    empty_floppy(floppy)
    long_file = table.long_file()
    fulls = 0
    lines = ["@ECHO OFF",
             "REM Made from cases.tsv.  The window at D000 first, then each case.",
             "LOADWIN > LOADWIN.OUT",
             "CALL STATUS LOADWIN"]
    for case in table.read_cases():
        if not runs_here(case):
            continue
        name = case["case"]
        before = table.before_bytes(case, long_file)
        if before is not None:
            with open(os.path.join(drive, table.file_name(case)), "wb") as f:
                f.write(before)
        words = " ".join(table.arguments(case, full_name(case), NULL))
        lines.append("LOADWIN > NUL")
        lines.append("PEEK %s %s.BEF" % (place(case), name))
        if case["card"] != "-":
            lines.append("CHANGE")
        if table.break_waiting(case):
            lines.append("TYPEKEY B")
        lines.append(("ERRTO %s.ERR CARDSNAP.COM %s" % (name, words)).rstrip() + " > %s.OUT" % name)
        lines.append("CALL STATUS %s" % name)
        lines.append("PEEK %s %s.AFT" % (place(case), name))
        if "@full" in case["arguments"]:
            fulls += 1
            lines.append("COPY %s %s.FLP > NUL" % (full_name(case), name))
    if fulls > 1:
        raise SystemExit("one session has one floppy: at most one case may use @full")
    lines.append("ECHO end> END.ST")
    with open(os.path.join(drive, "CASES.BAT"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode())


def check(drive):
    window = table.read_left(os.path.join(drive, "WINDOW.BIN"))[:table.PAGE]
    dump = window * table.PAGES
    long_file = table.long_file()
    left = {name.upper(): name for name in os.listdir(drive)}
    expected = set(INPUTS) | {"END.ST", "LOADWIN.OUT", "LOADWIN.ST"}
    failures = 0
    problems = {}
    status = (table.read_left(os.path.join(drive, "LOADWIN.ST")) or b"").strip()
    if status != b"0":
        problems["LOADWIN"] = ["status %r, not 0: the window was not loaded" % status]
    cases = table.read_cases()
    for case in cases:
        name = case["case"]
        if not runs_here(case):
            continue
        at = lambda ext: os.path.join(drive, left.get(name + ext, name + ext))
        expected |= {name + ".OUT", name + ".ERR", name + ".ST", name + ".BEF", name + ".AFT"}
        found = []
        before, after = table.read_left(at(".BEF")), table.read_left(at(".AFT"))
        if place(case) == "D0" and before != REGISTERS:
            found.append("the registers at D000 held %r before the run, not LOADWIN's %r" % (before, REGISTERS))
        found.append(table.expect.registers_changed(before, after, table.page_stores(case)))
        got = (table.read_left(at(".ST")) or b"").strip().decode(errors="replace")
        if got != str(case["status"]):
            found.append("status %s, not %d" % (got or "missing", case["status"]))
        for what, ext, field in (("standard output", ".OUT", "stdout"), ("standard error", ".ERR", "stderr")):
            want = table.expected_text(case[field], case, full_name(case), b"\r\n", NULL)
            found.append(table.difference(what, table.read_left(at(ext)), want))
        want = table.expected_file(case, dump, long_file)
        if "@full" in case["arguments"]:
            # The dump stays on the floppy; C: holds its copy alone.
            expected.add(name + ".FLP")
            found.append(table.difference(full_name(case), table.read_left(at(".FLP")), want))
        else:
            if want is not None:
                expected.add(table.file_name(case))
            found.append(table.difference(table.file_name(case), table.read_left(at(".BIN")), want))
        problems[name] = [p for p in found if p]
    stray = sorted(set(left) - expected)
    if stray:
        problems["files"] = ["left on C: that no case should leave: %s" % " ".join(stray)]
    for name, found in problems.items():
        for problem in found:
            print("FAIL: %s: %s" % (name, problem))
        failures += bool(found)
    if failures:
        print("%d failures; the results are in %s" % (failures, drive))
        sys.exit(1)
    left_out = table.left_out_by(cases, "dosbox")
    print("CARDSNAP.COM: all %d shared cases passed under DOSBox%s" % (
        sum(runs_here(case) for case in cases), "; left out: " + left_out if left_out else ""))


if sys.argv[1] == "prepare":
    prepare(sys.argv[2], sys.argv[3])
else:
    check(sys.argv[2])
