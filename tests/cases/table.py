"""The shared end-to-end cases (cases.tsv), and what each one expects of
a program, given what its runner knows of it: the names it gives @file
and @full, its line end, and its card's bytes.

A runner calls read_cases(), then for each case arguments(), expected_text()
and expected_file().  The card's model is one for every runner: a page
that reads wrong shows its last byte with bit (n - 1) % 8 flipped at its
n-th read, so that no two of eight reads agree.
"""
import os
import random
import re

COLUMNS = ("case", "arguments", "before", "card", "status", "after", "stdout", "stderr")
# A ninth field may follow: words parted by commas, "dos" (a row for
# CARDSNAP.COM alone; the comment above it says why) and "break" (a
# Ctrl-Break waits in the keyboard buffer when the program starts).
MORE = "more"
PAGE = 8192
PAGES = 512
DUMP_SIZE = PAGE * PAGES
READS_MAX = 8
# Free on an empty 1.44 MB floppy: 2,847 clusters of 512 bytes.
ROOM = 2847 * 512
SHORT = b"kept as it was"
TAIL_SIZE = 5000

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
            if len(fields) not in (len(COLUMNS), len(COLUMNS) + 1):
                raise SystemExit("%s:%d: %d fields, not %d" % (path, number, len(fields), len(COLUMNS)))
            case = dict(zip(COLUMNS, fields))
            case[MORE] = set(fields[len(COLUMNS)].split(",")) if len(fields) > len(COLUMNS) else set()
            if case[MORE] - {"dos", "break"}:
                raise SystemExit("%s:%d: no such word in the ninth field: %s" % (path, number, fields[-1]))
            if not re.fullmatch("[A-Z0-9]{1,8}", case["case"]):
                raise SystemExit("%s:%d: a case's name is up to 8 capitals and digits" % (path, number))
            case["status"] = int(case["status"])
            cases.append(case)
    return cases


def file_name(case):
    return case["case"] + ".BIN"


def substitute(text, case, full):
    return text.replace("@full", full).replace("@file", file_name(case))


def arguments(case, full):
    if case["arguments"] == "-":
        return []
    return [substitute(word, case, full) for word in case["arguments"].split(" ")]


def counts(last):
    return "".join("\rPage %3d of 512." % page for page in range(1, last + 1))


# The page that did not fit whole, the last one counted.
PAGES_TO_FULL = ROOM // PAGE + 1


def expected_text(field, case, full, line_end=b"\n"):
    """A standard output or error field as the program's bytes."""
    if field == "-":
        return b""
    out = b""
    for part in re.split(r"(\\n|@counts-full|@counts)", field):
        if part == "\\n":
            out += line_end
        elif part == "@counts-full":
            out += counts(PAGES_TO_FULL).encode()
        elif part == "@counts":
            out += counts(PAGES).encode()
        else:
            out += substitute(part, case, full).encode()
    return out


def wrong_reads(card):
    """{page: how many of its first reads are wrong (None: all)}."""
    if card == "-":
        return {}
    pages = {}
    for item in card.split(","):
        page, _, reads = item.partition(":")
        pages[int(page)] = int(reads) if reads else None
    return pages


def unsteady_pages(card):
    """The pages whose reads never agree in a pair: those with a wrong
    read in each of the READS_MAX / 2 pairs."""
    return sorted(p for p, n in wrong_reads(card).items() if p < PAGES and (n is None or n >= READS_MAX - 1))


def read_shown(true_page, read):
    """A wrong read, the n-th (from 1), of a page whose bytes are true_page."""
    return true_page[:-1] + bytes([true_page[-1] ^ 1 << (read - 1) % 8])


def dump_as_read(dump, card):
    """The file's dump of a card whose true first 512 pages are dump: a
    page that never agrees holds the copy of the last pair, its seventh
    read."""
    dump = bytearray(dump)
    for page in unsteady_pages(card):
        at = page * PAGE
        dump[at:at + PAGE] = read_shown(bytes(dump[at:at + PAGE]), READS_MAX - 1)
    return bytes(dump)


def long_file():
    """The long file's bytes before the run: the same in every runner."""
    return random.Random(2).randbytes(DUMP_SIZE + TAIL_SIZE)


def before_bytes(case, long_file):
    return {"-": None, "short": SHORT, "long": long_file}[case["before"]]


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


def difference(what, got, want):
    """'' when equal, else a line that says where the bytes part."""
    if got == want:
        return ""
    if got is None or want is None:
        return "%s: %s" % (what, "missing" if got is None else "there, but should not be")
    at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
    return "%s: %d bytes, not %d; from byte %d %r, not %r" % (
        what, len(got), len(want), at, got[at:at + 16], want[at:at + 16])
