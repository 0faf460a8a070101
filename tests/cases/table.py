"""The shared end-to-end cases (cases.tsv), and what each one expects of
a program, given what its runner knows of it: the names it gives @file
and @full, its line end, and its card's bytes.

A runner calls read_cases(), then for each case that runs(case, runner)
arguments(), expected_text(), expected_file(), stored_pages() and
page_stores().  The
console's bytes, the image and the card whose reads differ are those of
tests/expect.py, one model for every runner.
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import expect  # noqa: E402
from expect import PAGE, PAGES, DUMP_SIZE, READS_MAX, SHORT, TAIL_SIZE  # noqa: E402,F401
from expect import counts, difference, long_file, wrong_reads  # noqa: E402,F401

COLUMNS = ("case", "arguments", "before", "card", "status", "after", "stored", "stdout", "stderr",
           "left out")
RUNNERS = ("sim", "dosbox", "unicorn", "kernel")
# Free on an empty 1.44 MB floppy: 2,847 clusters of 512 bytes.
ROOM = 2847 * 512
# The page that did not fit whole, the last one counted.
PAGES_TO_FULL = ROOM // PAGE + 1
# What @null names for each runner: the device that takes the dump and
# keeps nothing to read back.
NULL = {"sim": "/dev/null", "dosbox": "NUL", "unicorn": "NUL"}

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cases.tsv")


def read_cases(path=TABLE):
    """The rows, each a dict by COLUMNS; "-" is kept as it is."""
    cases = []
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = re.split("\t+", line)
            if len(fields) != len(COLUMNS):
                raise SystemExit("%s:%d: %d fields, not %d (%s)" % (
                    path, number, len(fields), len(COLUMNS), ", ".join(COLUMNS)))
            case = dict(zip(COLUMNS, fields))
            where = "%s:%d: %s" % (path, number, case["case"])
            if not re.fullmatch("[A-Z0-9]{1,8}", case["case"]):
                raise SystemExit("%s: a case's name is up to 8 capitals and digits" % where)
            if case["stored"] not in ("none", "pages", "pages+check"):
                raise SystemExit("%s: stored is none, pages or pages+check, not %s" % (where, case["stored"]))
            case["status"] = int(case["status"])
            case["left out"] = left_out(case["left out"], where)
            cases.append(case)
    return cases


def left_out(field, where):
    """{runner: why it can't run the row}, from "-" or "dosbox: why; ..."."""
    if field == "-":
        return {}
    reasons = {}
    for item in field.split("; "):
        runner, _, why = item.partition(": ")
        if runner not in RUNNERS or not why:
            raise SystemExit("%s: left out is - or runner: why, a runner one of %s, not %r" % (
                where, " ".join(RUNNERS), item))
        reasons[runner] = why
    return reasons


def runs(case, runner):
    """Whether the runner runs the row: every row but those that say why not."""
    return runner not in case["left out"]


def left_out_by(cases, runner):
    """The rows the runner leaves out, with their reasons, for its report."""
    return "; ".join("%s (%s)" % (c["case"], c["left out"][runner]) for c in cases if not runs(c, runner))


def file_name(case):
    return case["case"] + ".BIN"


def substitute(text, case, full, null=NULL["sim"]):
    return text.replace("@full", full).replace("@null", null).replace("@file", file_name(case))


def arguments(case, full, null=NULL["sim"]):
    if case["arguments"] == "-":
        return []
    return [substitute(word, case, full, null) for word in case["arguments"].split(" ")]


def address_byte(case):
    """The address byte the program reads from <addr> as %lx reads it (a
    sign, hex digits, the rest ignored; only the last two digits count),
    or None where the row has no <addr> or no number in it."""
    words = case["arguments"].split(" ")
    if len(words) != 2:
        return None
    number = re.match(r"([+-]?)([0-9A-Fa-f]+)", words[0])
    if not number:
        return None
    value = int(number.group(2), 16)
    return (-value if number.group(1) == "-" else value) & 0xFF


def pages_counted(case):
    """The pages the row's standard output counts: each one selected."""
    return PAGES_TO_FULL if "@counts-full" in case["stdout"] else PAGES if "@counts" in case["stdout"] else 0


def stored_pages(case):
    """How many pages the dump selects, page_low and then page_high each.
    0 where the row stores nothing.  A check pass after it selects pages
    0 to 511 again, so the card ends on the same page."""
    return pages_counted(case) if case["stored"] != "none" else 0


def page_stores(case):
    """Every store the run makes, in order, as (offset from the window,
    value): the dump's and then the check pass's, and no other."""
    check = expect.page_stores() if case["stored"] == "pages+check" else []
    return expect.page_stores(stored_pages(case)) + check


def expected_text(field, case, full, line_end=b"\n", null=NULL["sim"]):
    """A standard output or error field as the program's bytes."""
    if field == "-":
        return b""
    out = b""
    for part in re.split(r"(\\n|@counts-full|@counts)", field):
        if part == "\\n":
            out += line_end
        elif part == "@counts-full":
            out += counts(PAGES_TO_FULL)
        elif part == "@counts":
            out += counts(PAGES)
        else:
            out += substitute(part, case, full, null).encode()
    return out


def unsteady_pages(card):
    """The pages whose reads never agree in a pair."""
    return expect.unsteady_pages(wrong_reads(card))


def dump_as_read(dump, card):
    """The file's dump of a card whose true first 512 pages are dump: a
    page that never agrees holds the copy of the last pair, its seventh
    read."""
    return expect.image_as_read(dump, wrong_reads(card))


def read_left(path):
    """The bytes a run left at path, or None where it left no file."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def before_bytes(case, long_file):
    return {"-": None, "short": SHORT, "long": long_file, "break": None}[case["before"]]


def break_waiting(case):
    """Whether a Ctrl-Break waits in the keyboard buffer as the program
    starts (before: break)."""
    return case["before"] == "break"


def expected_file(case, dump, long_file):
    """The file's bytes after the run, or None where there must be none.
    dump is the card's true first 512 pages as the runner made them."""
    after = case["after"]
    if after == "none":
        return None
    if after == "empty":
        return b""
    if after == "short":
        return SHORT
    read = dump_as_read(dump, case["card"])
    if after == "dump":
        return read
    if after == "dump+tail":
        return read + long_file[DUMP_SIZE:]
    if after == "full":
        return read[:ROOM]
    raise SystemExit("%s: no such file after: %s" % (case["case"], after))
