"""CARDSNAP.COM's decision on the card's place, on the PC of pc.py: the
rule of every PC (below 1 MiB, clear of the system BIOS at F0000h), what
int 12h, the memory control block chain (upper memory linked for the
walk, the link state put back) and an EMS driver (by its name or by its
device) answer; then the tenants that DOS doesn't know of: upper memory
that only the XMS driver hands out, the video memory as the BIOS tells
of its adapter, and the option ROMs as the BIOS finds them.

    place_cases.py <CARDSNAP.COM>

Upper memory is asked after under any DOS version, as SETVER may lower
it.  A place that DOS or a driver holds is refused with 96 and its reason,
before anything is stored there, and leaves its new file empty; any
other place is dumped whole, the bytes of each page compared, with
page_low and page_high stored once a page, and once more a page by the
check pass.  Each case also checks the
whole sequence of questions asked, and that the link state is put back
as it was, and the XMS driver's blocks asked for and given back, all
before the first store.  Exits 77 to skip when the unicorn module (Debian:
python3-unicorn) can't be imported, and fails instead under CI.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pc  # noqa: E402

# What DOSBox shows with upper memory on: its gap over video memory and
# the ROMs up to CFFF, then one free block of upper memory to EFFF.
DOSBOX_UMB = [
    (0x016F, 8, 0x0001, ""),
    (0x0171, 0, 0x0004, ""),
    (0x0176, 0x0040, 0x0010, ""),
    (0x0187, 0x0192, 0x0009, ""),
    (0x0191, 0x0192, 0x9E6D, "PROBE"),
    (0x9FFF, 8, 0x3000, "SC      "),
    (0xD000, 0, 0x1FFF, ""),
]
# Upper memory with a hole between two blocks, as EMM386 leaves one
# round a card it was told to keep out of: C800-CFFF held by a driver,
# D000-DFFF the hole, E000-EFFF free.
HOLE_FOR_CARD = [
    (0x0100, 0x0101, 0x9EFE, "COMMAND"),
    (0x9FFF, 8, 0x2800, "SC"),
    (0xC800, 0x0C80, 0x07FF, "MOUSE"),
    (0xD000, 8, 0x0FFF, "SC"),
    (0xE000, 0, 0x0FFF, ""),
]
# A block that DOS owns (8) but that is not its "SC" gap: RAM all the same.
SD_AT_C800 = HOLE_FOR_CARD[:2] + [(0xC800, 8, 0x07FF, "SD")] + HOLE_FOR_CARD[3:]
# The chain ends at its 'Z'; a stale 'M' header past it is no block.
M_PAST_Z = HOLE_FOR_CARD[:4] + [(0xE000, 0, 0x07FF, "", "Z"), (0xE800, 0x0C80, 0x07FF, "OLD", "M")]
# A chain that a program overwrote: the walk ends at what is no header,
# and the blocks before it still count.
BROKEN = DOSBOX_UMB[:6] + [(0xD000, 0, 0x1FFF, "", "X")]

RAM = "system RAM"
UPPER = "upper memory"
FRAME = "an EMS page frame"
VIDEO = "video memory"
ROM = "a ROM"

# name                          KiB  chain          linked  EMS                           address  refused as
CASES = [
    ("ConventionalMemory",           640, None, 0, None, 0x20, RAM),
    ("WindowInRamsLastPage",         640, None, 0, None, 0x9F, RAM),
    ("JustPast640KiB",               640, None, 0, None, 0xA0, VIDEO),
    ("RamTo704KiB",                  704, None, 0, None, 0xA0, RAM),
    ("JustPast512KiB",               512, None, 0, None, 0x80, None),
    ("RegistersAloneIn512KiB",       512, None, 0, None, 0x7E, RAM),
    ("NoUpperMemoryNoFrame",         640, None, 0, None, 0xD0, None),
    ("AcrossA64KiBBank",             640, None, 0, None, 0xDF, None),
    ("LastPlaceBelowTheBios",        640, None, 0, None, 0xED, None),
    ("DosboxUpperMemory",            640, DOSBOX_UMB, 0, None, 0xD0, UPPER),
    ("DosboxUpperMemoryEnd",         640, DOSBOX_UMB, 0, None, 0xED, UPPER),
    ("RegistersAloneInUpperMemory",  640, DOSBOX_UMB, 0, None, 0xCE, UPPER),
    ("InTheGapBeforeUpperMemory",    640, DOSBOX_UMB, 0, None, 0xC8, None),
    ("GapWithUpperMemoryLinked",     640, DOSBOX_UMB, 1, None, 0xC8, None),
    ("UpperMemoryLinked",            640, DOSBOX_UMB, 1, None, 0xD0, UPPER),
    ("UpperMemoryInUse",             640, HOLE_FOR_CARD, 0, None, 0xC8, UPPER),
    ("InTheHoleLeftForTheCard",      640, HOLE_FOR_CARD, 0, None, 0xDC, None),
    ("RegistersPastTheHole",         640, HOLE_FOR_CARD, 0, None, 0xDE, UPPER),
    ("FreeUpperMemory",              640, HOLE_FOR_CARD, 0, None, 0xE4, UPPER),
    ("DosBlockThatIsNoGap",          640, SD_AT_C800, 0, None, 0xC8, UPPER),
    ("StaleHeaderPastTheLast",       640, M_PAST_Z, 0, None, 0xE8, None),
    ("BrokenChain",                  640, BROKEN, 0, None, 0xD0, None),
    ("BlocksBeforeTheBreak",         0, BROKEN, 0, None, 0x30, UPPER),
    ("PageFrame",                    640, None, 0, pc.Ems(0xE000), 0xE0, FRAME),
    ("PageFrameEnd",                 640, None, 0, pc.Ems(0xE000), 0xED, FRAME),
    ("RegistersAloneInThePageFrame", 640, None, 0, pc.Ems(0xE000), 0xDE, FRAME),
    ("BeforeThePageFrame",           640, None, 0, pc.Ems(0xE000), 0xDC, None),
    ("PastThePageFrame",             640, None, 0, pc.Ems(0xD000), 0xE0, None),
    ("PageFrameAtTheCard",           640, None, 0, pc.Ems(0xD000), 0xD0, FRAME),
    ("NoPageFrame",                  640, None, 0, pc.Ems(None, bx=0xD000), 0xD0, None),
    ("PageFrameBesideUpperMemory",   640, DOSBOX_UMB, 0, pc.Ems(0xE000), 0xC8, None),
    # A program that hooked int 67h after the driver hides its name; the
    # device EMMXXXX0 still shows it, if it is ready.
    ("PageFrameOfAHookedDriver",     640, None, 0, pc.Ems(0xE000, named=False), 0xE0, FRAME),
    ("HookedDriverWithNoDevice",     640, None, 0, pc.Ems(0xE000, named=False, device=False), 0xE0, None),
    ("HookedDriverNotReady",         640, None, 0, pc.Ems(0xE000, named=False, device="busy"), 0xE0, None),
]

# SETVER and FreeDOS's VERSION= give an older version than DOS is: the
# link calls are asked all the same.  A DOS without them has no upper
# memory to find.
# name                          DOS      link calls  chain       address  refused as
VERSIONS = [
    ("UpperMemoryUnderDos4",        (4, 0),  True,  DOSBOX_UMB, 0xD0, UPPER),
    ("UpperMemoryUnderDos330",      (3, 30), True,  DOSBOX_UMB, 0xD0, UPPER),
    ("UpperMemoryUnderDos2",        (2, 0),  True,  DOSBOX_UMB, 0xD0, UPPER),
    ("NoLinkCallsUnderDos330",      (3, 30), False, DOSBOX_UMB, 0xD0, None),
    ("NoLinkCallsUnderDos2",        (2, 0),  False, DOSBOX_UMB, 0xD0, None),
]


# The system BIOS, F0000h to 1 MiB, on every PC, and the space past 1 MiB:
# refused before any question is asked.
# name                          address  refused as
RULES = [
    ("FirstPlaceOverTheBios",      0xEE, ROM),
    ("TheSystemBios",              0xF0, ROM),
    ("LastPlaceBelowOneMebibyte",  0xFD, ROM),
    ("PastOneMebibyte",            0xFE, "1 MiB"),
]

VGA = {0xC000: pc.vga_bios()}
TWO_UMBS = pc.Xms([(0xC800, 0x0800), (0xE000, 0x1000)])

# The tenants that DOS doesn't know of, on a PC with 640 KiB, no upper
# memory in DOS's chain and no EMS: each machine's video adapter, its
# ROMs (pc.py's default: the VGA's BIOS at C000) and an XMS driver's
# free upper memory blocks.
# name                            machine                                            address  refused as
TENANTS = [
    ("VgaGraphics",                 dict(),                                              0xA0, VIDEO),
    ("VgaTextEnd",                  dict(),                                              0xBD, VIDEO),
    ("RegistersAloneInVideoMemory", dict(kib=632),                                       0x9E, VIDEO),
    ("EgaGraphics",                 dict(video="ega", roms={}),                          0xA0, VIDEO),
    ("CgaText",                     dict(video="cga", roms={}),                          0xB8, VIDEO),
    ("CgaLeavesGraphicsFree",       dict(video="cga", roms={}),                          0xA0, None),
    ("CgaRegistersAtItsText",       dict(video="cga", roms={}),                          0xB6, VIDEO),
    ("MdaText",                     dict(video="mda", roms={}),                          0xB0, VIDEO),
    ("MdaTextEnd",                  dict(video="mda", roms={}),                          0xB5, VIDEO),
    ("MdaLeavesColourFree",         dict(video="mda", roms={}),                          0xB8, None),
    ("VgaBios",                     dict(),                                              0xC0, ROM),
    ("RegistersAloneInTheVgaBios",  dict(),                                              0xBE, VIDEO),
    ("VgaBiosEnd",                  dict(),                                              0xC6, ROM),
    ("PastTheVgaBios",              dict(),                                              0xC8, None),
    ("AdapterRom",                  dict(roms={**VGA, 0xCA00: pc.rom(0x2000)}),          0xCA, ROM),
    ("RegistersAloneInARom",        dict(roms={**VGA, 0xCC00: pc.rom(0x800)}),           0xCA, ROM),
    ("PastAnAdapterRom",            dict(roms={**VGA, 0xCA00: pc.rom(0x800)}),           0xCB, None),
    ("RomAtTheScansLastPlaces",     dict(roms={**VGA, 0xEF00: pc.rom(0x800)}),           0xED, ROM),
    ("RomOver64KiB",                dict(roms={**VGA, 0xD800: pc.rom(0x10000)}),         0xE4, ROM),
    # A card whose window happens to start with 55 AA is no ROM: its
    # bytes don't add up to 0; nor is a ROM off a 2 KiB boundary one.
    ("WindowStartingWith55AA",      dict(roms={**VGA, 0xD000: pc.rom(0x2000, checksum=False)}), 0xD0, None),
    ("RomOffA2KiBBoundary",         dict(roms={**VGA, 0xD040: pc.rom(0x800)}),           0xD0, None),
    ("XmsUpperMemory",              dict(xms=pc.Xms([(0xD000, 0x1000)])),                0xD0, UPPER),
    ("RegistersAloneInXmsMemory",   dict(xms=pc.Xms([(0xD200, 0x0E00)])),                0xD0, UPPER),
    ("SecondXmsBlock",              dict(xms=TWO_UMBS),                                  0xE4, UPPER),
    ("BetweenXmsBlocks",            dict(xms=TWO_UMBS),                                  0xD0, None),
    ("XmsWithNoUpperMemory",        dict(xms=pc.Xms([])),                                0xD0, None),
]


def xms_questions(xms):
    """The XMS driver asked for the largest block it has, and for that
    size, until it has none; then every block given back, the last
    first."""
    if xms is None:
        return ["int 2Fh 4300h"]
    asked = ["int 2Fh 4300h", "int 2Fh 4310h"]
    for segment, size in sorted(xms.blocks, key=lambda block: -block[1]):
        asked += ["xms 10h FFFFh", "xms 10h %04Xh" % size]
    asked += ["xms 10h FFFFh"]
    return asked + ["xms 11h %04Xh" % segment for segment, size in reversed(sorted(xms.blocks, key=lambda b: -b[1]))]


def questions(chain, linked, ems, link_calls=True):
    """The questions asked, in order: conventional memory, the EMS
    driver (its name, else its device), then upper memory linked for the
    walk and put back."""
    asked = ["int 12h", "get vector 67h"]
    if not (ems and ems.named):
        asked += ["open EMMXXXX0 00h"] + (["ioctl 6", "output status 6", "close 6"] if ems and ems.device else [])
    if ems and (ems.named or ems.device is True):
        asked += ["int 67h 41h"]
    if not link_calls:
        return asked + ["AX=5802h"]
    asked += ["link state", "link 1"]
    if chain and any(block[0] >= 0x9FFF for block in chain):
        asked += ["list of lists", "link %d" % linked]
    return asked


def check_place(name, address, refused, asked, questions_=None, **machine):
    card = pc.Card(address << 8)
    got = pc.run(image, b" %02x OUT.BIN" % address, card=card, **machine)
    if refused == "1 MiB":
        want = dict(status=96, stdout=b"", files={"OUT.BIN": b""}, stores=[], stderr=pc.unreachable(
            address << 8, pc.expect.REASON_1MIB))
    elif refused:
        want = dict(status=96, stdout=b"", files={"OUT.BIN": b""}, stores=[], stderr=pc.unreachable(
            address << 8, "there is %s at that place; give the card's own address" % refused))
    else:
        want = dict(status=0, stdout=pc.progress(address << 8, "OUT.BIN"), stderr=b"",
                    files={"OUT.BIN": pc.dump_of(card)}, stores=pc.page_stores(checked=pc.PAGES))
    problems = pc.check(got, linked=machine.get("linked", 0), **want)
    questions_ = questions_ or ("int 12h", "get vector 67h", "int 67h", "open EMMXXXX0", "ioctl 6",
                                "output status", "close 6", "link", "list", "AX=58")
    got_asked = [c for c in got.calls if c.startswith(questions_)]
    if got_asked != asked:
        problems.append("asked %s, not %s" % (got_asked, asked))
    return pc.report(name, problems)


image = pc.load(sys.argv[1])
failures = 0
for name, kib, chain, linked, ems, address, refused in CASES:
    failures += check_place(name, address, refused, questions(chain, linked, ems), dos=(5, 0), kib=kib,
                            chain=chain, linked=linked, ems=ems)
for name, dos, link_calls, chain, address, refused in VERSIONS:
    failures += check_place(name, address, refused, questions(chain, 0, None, link_calls), dos=dos,
                            chain=chain, link_calls=link_calls)
for name, address, refused in RULES:
    failures += check_place(name, address, refused, [], ("int 1", "int 2Fh", "int 67h", "get vector 67h",
                                                        "open EMMXXXX0", "link", "list", "xms"))
for name, machine, address, refused in TENANTS:
    failures += check_place(name, address, refused, xms_questions(machine.get("xms")), ("int 2Fh", "xms"),
                            **machine)
if failures:
    sys.exit(1)
print("the card's place: all %d cases passed" % (len(CASES) + len(VERSIONS) + len(RULES) + len(TENANTS)))
