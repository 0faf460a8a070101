"""What a cardsnap program must show, written once for every Python test:
the console's bytes, the dump's image and the model of a card whose
reads differ.  The runners of tests/cases, the PC of tests/dos/pc.py
and its cases, and the DOSBox-X checks import it; none writes these
again.  The C++ tests have the same in tests/expect.h, the shell tests
in tests/expect.sh.

Console text is given with "\\n" line ends; DOS prints each as CR LF,
and a runner passes line_end=b"\\r\\n" for it.
"""
import random

PAGE = 8192
PAGES = 512
DUMP_SIZE = PAGE * PAGES
READS_MAX = 8                       # reads of a page, in pairs, before it counts as unsteady

USAGE = "usage: cardsnap <addr> <file>\n  <addr> is like 'dc'\n  <file> is filename\n"
SHORT = b"kept as it was"           # a file shorter than the dump, which a refusal leaves as it was
TAIL_SIZE = 5000                    # how far the long file reaches past the dump


# The console.

def text(message, line_end=b"\n"):
    """A message of the program's as its bytes, each "\\n" as line_end."""
    return message.encode("latin1").replace(b"\n", line_end)


def counts(last, first=1):
    """The count on the console: "\\rPage   1 of 512." up to the page given."""
    return b"".join(b"\rPage %3d of 512." % page for page in range(first, last + 1))


def banner(window, file, line_end=b"\n"):
    """The banner, window as printed ("D000:0000"), and the empty line after it."""
    return text("Dumping Card at %s to '%s'\n\n" % (window, file), line_end)


def progress(window, file, pages=PAGES, line_end=b"\n"):
    """The banner and the counts up to a page: a dump's standard output
    up to its end (a dump that stops adds a line end)."""
    return banner(window, file, line_end) + counts(pages)


def usage(line_end=b"\n"):
    return text(USAGE, line_end)


# The messages on standard error, by name, their fields in braces.
MESSAGES = {
    "cant_open": "cardsnap: can't open '{file}' for output.\n",
    "itself": "cardsnap: '{file}' is the {what} itself.\n",
    "bad_address": "cardsnap: bad address '{addr}'.\n",
    "unreachable": "cardsnap: can't reach the card at {window}: {reason}.\n",
    "cant_write": "cardsnap: can't write to '{file}'.\n",
    "interrupted": "cardsnap: interrupted.\n",
    "unsteady": "cardsnap: {count} of 512 pages read differently each time, the first page {first}.\n",
    "not_held": "cardsnap: '{file}' does not hold what the card shows, from page {page}.\n",
    "no_memory": "cardsnap: not enough memory.\n",
    "old_dos": "cardsnap: needs DOS 2.0 or later.\n",
}
REASON_RAM = "there is system RAM at that place; give the card's own address"
REASON_1MIB = "the card's window and registers must lie below 1 MiB"
REASON_VIDEO = "there is video memory at that place; give the card's own address"
REASON_ROM = "there is a ROM at that place; give the card's own address"


def message(name, line_end=b"\n", **fields):
    """A message of MESSAGES, its fields filled in."""
    return text(MESSAGES[name].format(**fields), line_end)


def unreachable(window, reason, line_end=b"\n"):
    """Status 96's message: reason without its full stop."""
    return message("unreachable", line_end, window=window, reason=reason)


def interrupted(line_end=b"\n"):
    return message("interrupted", line_end)


def window_of(segment):
    """The printed window of a card at a segment: 0xD000 is "D000:0000"."""
    return "%04X:0000" % segment


# The card whose reads differ: a page that reads wrong shows its last
# byte with bit (n - 1) % 8 flipped at its n-th read, counted from 1,
# so that no two of eight wrong reads agree.  A page may also read true
# for its first reads and wrong on every read after them ("0+2"): a card
# that changes once its page is dumped, which only the check pass sees.

def wrong_read(true_page, read):
    """The n-th read (from 1) of a page whose true bytes are true_page,
    when that read is wrong."""
    return true_page[:-1] + bytes([true_page[-1] ^ 1 << (read - 1) % 8])


class TrueFirst(int):
    """In wrong_reads' answer, a page that reads true for its first n
    reads and wrong on every read after them."""


def wrong_reads(card):
    """A card as the table writes it, "-" or "17,300:3,0+2", as {page:
    how many of its first reads are wrong (None: all), or TrueFirst(n)}."""
    if card == "-":
        return {}
    pages = {}
    for item in card.split(","):
        if "+" in item:
            page, _, reads = item.partition("+")
            pages[int(page)] = TrueFirst(reads)
            continue
        page, _, reads = item.partition(":")
        pages[int(page)] = int(reads) if reads else None
    return pages


def is_wrong(n, read):
    """Whether the read-th read (from 1) of a page that wrong_reads gives
    n for is wrong."""
    if isinstance(n, TrueFirst):
        return read > n
    return n is None or read <= n


def flaky(shown, wrong):
    """A card's shown(page, read) whose pages in wrong ({page: n}) read
    wrong for their first n reads, for all when n is None, or for all
    after the first n when n is TrueFirst(n)."""
    def flaky_shown(page, read):
        bytes_ = shown(page, read)
        if page in wrong and is_wrong(wrong[page], read):
            bytes_ = wrong_read(bytes_, read)
        return bytes_
    return flaky_shown


def reads_of(page, wrong):
    """How many reads the dump makes of a page: a copy and a compare a
    pair, until a pair agrees, READS_MAX at most."""
    n = wrong.get(page, 0)
    if isinstance(n, TrueFirst):
        return 2 if n >= 2 else READS_MAX
    if n is None:
        n = READS_MAX
    return 2 * min(READS_MAX // 2, (n + 1) // 2 + 1)


def unsteady_pages(wrong):
    """The pages of the dump that never read the same twice in a pair."""
    return sorted(p for p in wrong if p < PAGES and reads_of(p, wrong) == READS_MAX and
                  (is_wrong(wrong[p], READS_MAX - 1) or is_wrong(wrong[p], READS_MAX)))


def dump_as_read(shown, wrong, pages=PAGES):
    """The file's image of a dump of the card shown(page, read) with the
    pages in wrong reading wrong: each page as its last copy showed it
    (a page that never agrees: its seventh read)."""
    card = flaky(shown, wrong)
    return b"".join(card(page, reads_of(page, wrong) - 1) for page in range(pages))


def image_as_read(dump, wrong):
    """dump_as_read of a card whose true first pages are the bytes dump."""
    return dump_as_read(lambda page, read: dump[page * PAGE:(page + 1) * PAGE], wrong, len(dump) // PAGE)


# The image.

def copies(page, n=PAGES):
    """What a dump of a place where no card answers holds: the same
    window on every page."""
    return page * n


def long_file():
    """A file longer than the dump, the same in every runner."""
    return random.Random(2).randbytes(DUMP_SIZE + TAIL_SIZE)


def page_stores(pages=PAGES):
    """What a dump stores into the card, as (offset from the window,
    value): page_low, then page_high, a page."""
    return [store for page in range(pages) for store in ((0x2000, page & 0xFF), (0x2002, page >> 8))]


def registers_after(before, stores):
    """The three bytes at a place's registers (page_low, the byte between,
    page_high) after a run that made the stores, (offset from the window,
    value) each, as page_stores gives them: each register its last value,
    the byte between as it was; as before, where nothing was stored."""
    after = bytearray(before)
    for offset, value in stores:
        after[offset - 0x2000] = value
    return bytes(after)


def registers_changed(before, after, stores):
    """'' when the registers, as read before and after a run, show what
    registers_after says of the stores; else what is wrong."""
    for when, bytes_ in (("before", before), ("after", after)):
        if bytes_ is None or len(bytes_) != 3:
            return "the three bytes at the registers were not read %s the run" % when
    want = registers_after(before, stores)
    if after == want:
        return ""
    return "the bytes at the registers went from %s to %s, not to %s" % (before.hex(" "), after.hex(" "), want.hex(" "))


def difference(what, got, want):
    """'' when equal, else a line that says where the bytes part."""
    if got == want:
        return ""
    if got is None or want is None:
        return "%s: %s" % (what, "missing" if got is None else "there, but should not be")
    at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
    return "%s: %d bytes, not %d; from byte %d %r, not %r" % (
        what, len(got), len(want), at, got[at:at + 16], want[at:at + 16])
