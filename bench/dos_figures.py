"""What a page of the dump costs CARDSNAP.COM, counted on the tests' PC
under Unicorn (tests/dos/pc.py): the instructions the program executes
besides its REP string instructions, the string instructions themselves
(each once, however many words it moves), and the DOS calls, then the
BIOS's apart from them (int 16h, the look for a break).

    dos_figures.py <CARDSNAP.COM>

Two dumps are stopped by a Ctrl-C typed during a page write: one after
page 0, one after page 510.  Both take the same way in and out, so what
the second did beyond the first is pages 1 to 510, whole.  The check
pass: two whole dumps, one read back, one whose file can't be opened
again, so that what the first did beyond the second is the check of
pages 0 to 511, with its close and the other end's few instructions
(a fraction of one a page).  Prints lines "name: value" for bench/run;
exits 77 when the unicorn module (Debian: python3-unicorn) can't be
imported.  Run by a python3 without it (one of one's own, first on the
PATH), it runs itself again under Debian's /usr/bin/python3, which has
Debian's module, as bench/run does.
"""
import collections
import importlib.util
import os
import sys

DEBIAN_PYTHON = "/usr/bin/python3"
if importlib.util.find_spec("unicorn") is None and os.path.realpath(sys.executable) != \
        os.path.realpath(DEBIAN_PYTHON) and os.access(DEBIAN_PYTHON, os.X_OK):
    os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON] + sys.argv)

# The PC's own skip says why; a benchmark is no test, and skips under CI too.
os.environ.pop("CI", None)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "dos"))
sys.dont_write_bytecode = True
import pc  # noqa: E402

FIRST, LAST = 1, 510
ACCESS_DENIED = 5
NOT_INT21 = ("int ", "ended by")
BIOS_AIMS = {"int 16h": " (aim: 1, the look for a Ctrl-C or Ctrl-Break)"}


def stopped_after(image, pages):
    """A dump of a steady card stopped by Ctrl-C once the given number of
    pages are in the file."""
    got = pc.run(image, b" d0 OUT.BIN", dos=(3, 30), card=pc.Card(0xD000), keys={pages: pc.CTRL_C})
    if got.status != 94 or got.not_8086:
        print("the dump stopped after %d pages ended %s, status %s, not with 94: no figures"
              % (pages, got.end, got.status))
        sys.exit(1)
    return got


def whole_dump(image, read_back):
    """A whole dump of a steady card, read back or, its file not opened
    again, not."""
    # The third open: the first is the dump's, the second the EMS device's.
    failing = {} if read_back else {("open", 3): ACCESS_DENIED}
    got = pc.run(image, b" d0 OUT.BIN", dos=(3, 30), card=pc.Card(0xD000), failing=failing)
    status = 0 if read_back else 255
    if got.status != status or got.not_8086:
        print("the whole dump %s ended %s, status %s, not with %d: no figures"
              % ("read back" if read_back else "not read back", got.end, got.status, status))
        sys.exit(1)
    return got


def kind(call):
    """A call's name without its handle or count: "write 1 17" is "write 1"."""
    words = call.split()
    return " ".join(words[:2]) if words[0] in ("write", "int") else words[0]


def per_page(short, long, first, last):
    """What long did beyond short, a page: its instructions, and its DOS
    and BIOS calls by kind."""
    pages = last - first + 1
    calls = collections.Counter(map(kind, long.calls))
    calls.subtract(collections.Counter(map(kind, short.calls)))
    return (long.instructions - short.instructions) / pages, {name: n / pages for name, n in calls.items() if n}


def print_calls(calls, aim):
    """The int 21h calls a page, by kind, then the BIOS's under their own
    headings: int 16h, the look for a break, once a page in each pass."""
    dos = {name: n for name, n in calls.items() if not name.startswith(NOT_INT21)}
    print("  int 21h calls a page: %.3g (aim: %s)" % (sum(dos.values()), aim))
    for name in sorted(dos):
        print("    %s: %.3g a page" % (name, dos[name]))
    for name in sorted(set(calls) - set(dos)):
        print("  %s calls a page: %.3g%s" % (name, calls[name], BIOS_AIMS.get(name, "")))


def main():
    image = pc.load(sys.argv[1])
    short, long = stopped_after(image, FIRST), stopped_after(image, LAST + 1)
    instructions, calls = per_page(short, long, FIRST, LAST)
    strings = sum(len(long.reads.get(page, ())) for page in range(FIRST, LAST + 1))
    print("the dump, pages %d to %d:" % (FIRST, LAST))
    print("  instructions a page: %.1f (besides the string moves; limit 150)" % instructions)
    print("  string moves a page: %g (REP instructions, each once)" % (strings / (LAST - FIRST + 1)))
    print_calls(calls, "2, the count and the page")
    short, long = whole_dump(image, False), whole_dump(image, True)
    instructions, calls = per_page(short, long, 0, pc.PAGES - 1)
    strings = sum(len(long.reads.get(page, ())) - len(short.reads.get(page, ())) for page in range(pc.PAGES))
    print("the check pass, pages 0 to %d:" % (pc.PAGES - 1))
    print("  instructions a page: %.1f (besides the string moves; limit 150)" % instructions)
    print("  string moves a page: %g (REP instructions, each once)" % (strings / pc.PAGES))
    print_calls(calls, "1, the page")


main()
