"""What a page of the dump costs CARDSNAP.COM, counted on the tests' PC
under Unicorn (tests/dos/pc.py): the instructions the program executes
besides its REP string instructions, the string instructions themselves
(each once, however many words it moves), and the DOS and BIOS calls.

    dos_figures.py <CARDSNAP.COM>

Two dumps are stopped by a Ctrl-C typed during a page write: one after
page 0, one after page 510.  Both take the same way in and out, so what
the second did beyond the first is pages 1 to 510, whole.  Prints lines
"name: value" for bench/run; exits 77 when the unicorn module (Debian:
python3-unicorn) can't be imported.  Run by a python3 without it (one of
one's own, first on the PATH), it runs itself again under Debian's
/usr/bin/python3, which has Debian's module, as bench/run does.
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
NOT_INT21 = ("int ", "ended by")


def stopped_after(image, pages):
    """A dump of a steady card stopped by Ctrl-C once the given number of
    pages are in the file."""
    got = pc.run(image, b" d0 OUT.BIN", dos=(3, 30), card=pc.Card(0xD000), keys={pages: pc.CTRL_C})
    if got.status != 94 or got.not_8086:
        print("the dump stopped after %d pages ended %s, status %s, not with 94: no figures"
              % (pages, got.end, got.status))
        sys.exit(1)
    return got


def kind(call):
    """A call's name without its handle or count: "write 1 17" is "write 1"."""
    words = call.split()
    return " ".join(words[:2]) if words[0] in ("write", "int") else words[0]


def main():
    image = pc.load(sys.argv[1])
    short, long = stopped_after(image, FIRST), stopped_after(image, LAST + 1)
    pages = LAST - FIRST + 1
    calls = collections.Counter(map(kind, long.calls))
    calls.subtract(collections.Counter(map(kind, short.calls)))
    int21 = sum(n for name, n in calls.items() if not name.startswith(NOT_INT21))
    strings = sum(len(long.reads.get(page, ())) for page in range(FIRST, LAST + 1))
    print("instructions a page: %.1f (besides the string moves; limit 150)"
          % ((long.instructions - short.instructions) / pages))
    print("string moves a page: %g (REP instructions, each once)" % (strings / pages))
    print("int 21h calls a page: %g (aim: 2)" % (int21 / pages))
    for name in sorted(calls):
        if calls[name]:
            print("  %s: %g a page" % (name, calls[name] / pages))


main()
