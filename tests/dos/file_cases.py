"""CARDSNAP.COM's start, its file and its ends, on the PC of pc.py.

    file_cases.py <CARDSNAP.COM>

The start: the room DOS gave (PSP:0002h), checked before anything is
opened, against the image and what it needs past it (the page buffer,
the other buffers, the stack), exactly 64 KiB being enough; SP past the
end of a small block, which the program's own stack leaves alone; a direction flag left set; a command tail
without its leading space, as another program's EXEC may pass it.  The
file: opened, and created only when it is not there, so that a longer
file keeps its tail and an open that fails otherwise creates nothing;
the console and the clock refused after the open by what IOCTL 4400h
says of the handle (a device that is the console's input alone, or its
output alone, as well), NUL, AUX and PRN taking the dump with nothing
read back (AUX and PRN in raw mode, as a cooked one would change it),
where a file is read back once it is synced; a standard
handle closed by the parent, which DOS hands out again, kept from the
dump.  The ends past the open: the file committed (from DOS 3.30, which
brought AH=68h), closed and the disk reset, at 96 and 97 as after a
dump.  Each case compares the bytes on the console, in every file and
sent to each device, and the whole sequence of file calls.  Exits 77 to
skip when the unicorn module (Debian: python3-unicorn) can't be
imported, and fails instead under CI.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pc  # noqa: E402

IMAGE = pc.load(sys.argv[1])
CARD = pc.Card(0xD000)
DUMP = pc.dump_of(CARD)
LONG = pc.expect.long_file()
# Before anything is opened, each standard handle is tried by a copy:
# one that the parent closed would be the next DOS hands out.
STANDARD = ["dup 0", "close 5", "dup 1", "close 5", "dup 2", "close 5"]
NEW_FILE = STANDARD + ["open OUT.BIN 01h", "create OUT.BIN", "ioctl 5"]
OLD_FILE = STANDARD + ["open OUT.BIN 01h", "ioctl 5"]
# With no EMS driver's name at int 67h, its device is looked for.
NO_EMS = ["open EMMXXXX0 00h"]
PAGES = NO_EMS + ["write 5 8192"] * pc.PAGES
END = ["commit 5", "close 5", "reset"]
END_BEFORE_330 = ["close 5", "reset"]
READ_BACK = pc.read_back("OUT.BIN")
CANT_OPEN = pc.message("cant_open", file="OUT.BIN")
BAD_ZZ = pc.message("bad_address", addr="zz")
NO_ROOM = dict(status=91, stdout=b"", stderr=pc.message("no_memory"), files={},
               file_calls=["exit 91"], stores=[])


def room(past_image):
    """A top of memory (PSP:0002h) that leaves the PSP, the image and
    past_image bytes after it, to the paragraph below."""
    return pc.PSP + (0x100 + len(IMAGE) + past_image) // 16


def dumped(name="OUT.BIN", opened=NEW_FILE, end=END + READ_BACK, status=0):
    """A whole dump into the file name, read back: its banner and counts,
    its calls."""
    return dict(status=status, stdout=pc.progress(0xD000, name), stderr=b"",
                file_calls=opened + PAGES + end + ["exit %d" % status])


def device(name, kind):
    return dict(status=98, stdout=b"", files={}, devices={name.upper().split(".")[0]: b""},
                stderr=pc.message("itself", file=name, what=kind),
                file_calls=STANDARD + ["open %s 01h" % name, "ioctl 5", "close 5", "exit 98"])


def to_device(name, raw):
    """A whole dump into a device, which has nothing to read back; raw:
    the device word that IOCTL 4401h sets, or None where it is not set
    (NUL)."""
    opened = STANDARD + ["open %s 01h" % name, "ioctl 5"] + ([] if raw is None else ["ioctl 5 set %04Xh" % raw])
    want = dumped(name, opened, END)
    return dict(want, files={}, devices={name: DUMP}, stores=pc.page_stores())


# name                       tail               machine                       what it shows
CASES = [
    ("NoRoom",               b" d0 OUT.BIN", dict(top=pc.PSP + 0x200), NO_ROOM),
    # The page buffer fits past the image, and the other buffers, but not
    # the stack as well; with 2 KiB past the page buffer all of it does.
    ("NoRoomForTheStack",    b" d0 OUT.BIN", dict(top=room(pc.PAGE + 256)), NO_ROOM),
    ("RoomPastThePage",      b" d0 OUT.BIN", dict(top=room(pc.PAGE + 2048)),
     dict(dumped(), files={"OUT.BIN": DUMP})),
    ("Room32KiB",            b" d0 OUT.BIN", dict(top=pc.PSP + 0x800), dict(dumped(), files={"OUT.BIN": DUMP})),
    ("Exactly64KiB",         b" d0 OUT.BIN", dict(top=pc.PSP + 0x1000), dict(dumped(), files={"OUT.BIN": DUMP})),
    # SP past the end of a block under 64 KiB, as DOSBox gives it: the
    # program's own stack, and nothing written past the block.
    ("StackPastTheBlock",    b" d0 OUT.BIN", dict(top=pc.PSP + 0x800, sp=0xFFFE),
     dict(dumped(), files={"OUT.BIN": DUMP})),
    ("NoRoomStackPastBlock", b" d0 OUT.BIN", dict(top=room(pc.PAGE + 256), sp=0xFFFE), NO_ROOM),
    # An interrupt that comes during the first instruction, taken at the
    # first instruction's end with IF set: not before the stack is the
    # program's own.
    ("TimerAtTheStart",      b" d0 OUT.BIN", dict(top=pc.PSP + 0x800, sp=0xFFFE, timer_at=1),
     dict(dumped(), files={"OUT.BIN": DUMP})),
    ("TimerAtTheStartNoRoom", b" d0 OUT.BIN", dict(top=room(pc.PAGE + 256), sp=0xFFFE, timer_at=1), NO_ROOM),
    # Resident programs hooked into int 21h that run 768 bytes deep on
    # the caller's stack, as its 1 KiB allows: the page being written
    # lies just below it.
    ("DeepHandlers",         b" d0 OUT.BIN", dict(stack_used=768), dict(dumped(), files={"OUT.BIN": DUMP})),
    ("Usage",                b" d0", {},
     dict(status=99, stdout=b"", files={}, file_calls=STANDARD + ["exit 99"], stores=[],
          stderr=pc.expect.usage(b"\r\n"))),
    ("DirectionFlagSet",     b" d0 OUT.BIN", dict(direction=1), dict(dumped(), files={"OUT.BIN": DUMP})),
    ("TailWithoutSpace",     b"d0 OUT.BIN", {}, dict(dumped(), files={"OUT.BIN": DUMP})),
    ("TabsAndSpaces",        b"\t d0\t\tOUT.BIN  ", {}, dict(dumped(), files={"OUT.BIN": DUMP})),
    ("LongerFileDos2",       b" d0 OUT.BIN", dict(dos=(2, 0), files={"OUT.BIN": LONG}),
     dict(dumped(opened=OLD_FILE, end=END_BEFORE_330 + READ_BACK), files={"OUT.BIN": DUMP + LONG[len(DUMP):]})),
    ("LongerFileDos5",       b" d0 OUT.BIN", dict(files={"OUT.BIN": LONG}),
     dict(dumped(opened=OLD_FILE), files={"OUT.BIN": DUMP + LONG[len(DUMP):]})),
    ("ReadOnlyFile",         b" d0 OUT.BIN", dict(files={"OUT.BIN": LONG}, readonly={"OUT.BIN"}),
     dict(status=98, stdout=b"", stderr=CANT_OPEN, files={"OUT.BIN": LONG},
          file_calls=STANDARD + ["open OUT.BIN 01h", "exit 98"])),
    ("NoSuchFolder",         b" d0 NODIR\\OUT.BIN", {},
     dict(status=98, stdout=b"", stderr=pc.message("cant_open", file="NODIR\\OUT.BIN"),
          files={}, file_calls=STANDARD + ["open NODIR\\OUT.BIN 01h", "exit 98"])),
    ("Console",              b" d0 CON", {}, device("CON", "console")),
    ("ConsoleByAnotherName", b" d0 con.txt", {}, device("con.txt", "console")),
    ("ConsoleInputOnly",     b" d0 KBD", dict(devices={"KBD": 0x8081}), device("KBD", "console")),
    ("ConsoleOutputOnly",    b" d0 SCREEN", dict(devices={"SCREEN": 0x8082}), device("SCREEN", "console")),
    ("Clock",                b" d0 CLOCK$", {}, device("CLOCK$", "clock")),
    # A file named as the EMS driver's device is no driver.
    ("EmsDeviceNameAFile",   b" d0 OUT.BIN", dict(files={"EMMXXXX0": b"no driver"}), dict(
        dumped(), files={"OUT.BIN": DUMP, "EMMXXXX0": b"no driver"},
        file_calls=NEW_FILE + ["open EMMXXXX0 00h", "ioctl 6", "close 6"] + PAGES[len(NO_EMS):] + END
        + READ_BACK + ["exit 0"])),
    # A device in DOS's cooked mode would turn the card's tabs into
    # spaces and stop at its first 1Ah: the dump sets raw mode first.
    ("Nul",                  b" d0 NUL", {}, to_device("NUL", None)),
    ("SerialPort",           b" d0 AUX", {}, to_device("AUX", 0x00E0)),
    ("Printer",              b" d0 PRN", dict(dos=(3, 20)), dict(
        to_device("PRN", 0x00E0),
        file_calls=STANDARD + ["open PRN 01h", "ioctl 5", "ioctl 5 set 00E0h"] + PAGES + END_BEFORE_330
        + ["exit 0"])),
    ("BadAddressDos330",     b" zz OUT.BIN", dict(dos=(3, 30)),
     dict(status=97, stdout=b"", stderr=BAD_ZZ, files={"OUT.BIN": b""},
          file_calls=NEW_FILE + END + ["exit 97"], stores=[])),
    ("BadAddressDos320",     b" zz OUT.BIN", dict(dos=(3, 20), files={"OUT.BIN": LONG}),
     dict(status=97, stdout=b"", stderr=BAD_ZZ, files={"OUT.BIN": LONG},
          file_calls=OLD_FILE + END_BEFORE_330 + ["exit 97"], stores=[])),
    ("RefusedDos330",        b" 20 OUT.BIN", dict(dos=(3, 30)),
     dict(status=96, stdout=b"", files={"OUT.BIN": b""}, file_calls=NEW_FILE + NO_EMS + END + ["exit 96"],
          stores=[], stderr=pc.unreachable(0x2000, pc.expect.REASON_RAM))),
    # A standard handle that the parent closed is the next one DOS hands
    # out: the console's text must not land in the dump's file.
    ("ClosedStandardOutput", b" d0 OUT.BIN", dict(closed=(1,)),
     dict(status=0, stdout=b"", stderr=b"", files={"OUT.BIN": DUMP}, file_calls=None)),
    ("ClosedStandardError",  b" 20 OUT.BIN", dict(closed=(2,)),
     dict(status=96, stdout=b"", stderr=b"", files={"OUT.BIN": b""}, stores=[], file_calls=None)),
    ("AllStandardClosed",    b" d0 OUT.BIN", dict(closed=(0, 1, 2)),
     dict(status=0, stdout=b"", stderr=b"", files={"OUT.BIN": DUMP}, file_calls=None)),
    ("PastOneMebibyteDos2",  b" fe OUT.BIN", dict(dos=(2, 0)),
     dict(status=96, stdout=b"", files={"OUT.BIN": b""}, file_calls=NEW_FILE + END_BEFORE_330 + ["exit 96"],
          stores=[], stderr=pc.unreachable(0xFE00, pc.expect.REASON_1MIB))),
]

failures = 0
for name, tail, machine, want in CASES:
    got = pc.run(IMAGE, tail, card=CARD, **machine)
    want = dict(want)
    file_calls = want.pop("file_calls")
    problems = pc.check(got, **want)
    if file_calls is not None and got.file_calls() != file_calls:
        problems.append("file calls %s, not %s" % (pc.short(got.file_calls()), pc.short(file_calls)))
    failures += pc.report(name, problems)
if failures:
    sys.exit(1)
print("the start, the file and the ends: all %d cases passed" % len(CASES))
