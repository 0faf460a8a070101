"""A PC with a small DOS, in Unicorn, for running CARDSNAP.COM as DOS
runs it and seeing what it did.

    import pc
    got = pc.run(image, b" d0 OUT.BIN", dos=(3, 30), card=pc.Card(0xD000))

The .COM is loaded at offset 100h of its program segment (PSP), the
command tail (as given, without its CR) at PSP:81h, and it starts as DOS
starts it.  Every int 21h, 20h, 10h, 11h, 12h, 16h, 2Fh and 67h it makes
is answered here, and so is a far call to the XMS driver's entry; DOS's calls into the program's own int 23h and int 24h handlers
are made as DOS makes them, so the handlers run for real.  Each
instruction the program executes is judged against the 8086's.

What the machine holds is given by the keywords of run():

    dos         (major, minor); (1, 0) is DOS 1, which has no handles
    files       {name: bytes}, the folder's files before the run
    readonly    names that can't be opened for writing (error 5)
    disk_free   bytes a file may grow by, all told; None: no limit
    card        a Card at its window's segment, or None
    kib         what int 12h answers
    chain       the memory control blocks, [(segment, owner, size, name)],
                in order, each 'M' but the last (and, while upper memory is
                not linked, the last below 9FFFh), which are 'Z'; a fifth
                item gives a block's kind itself; None: one block, the
                program's, up to 640 KiB
    linked      whether upper memory starts linked (DOS 5 and later)
    ems         an Ems driver, or None
    critical    [Critical(...)]: calls that meet a critical error
    breaks      [(kind, n)]: DOS sees a Ctrl-C at the n-th call of a kind,
                or of any kind ("call": the first is AH=30h)
    keys        {n: key}: a key enters the BIOS keyboard buffer after the
                n-th page has been written (0: before the start);
                {(kind, n): key}: after the n-th call of a kind
    failing     {kind: error}: every call of the kind fails with the error;
                {(kind, n): error}: the n-th call of the kind alone
    lost        the n-th page writes that the disk reports whole but loses:
                the file keeps what it held there (zeros where it had
                nothing)
    short       {n: bytes}: the n-th read (3Fh) gives back only so many
    top         the word at PSP:0002h, the segment past the memory DOS gave
    sp          the SP DOS starts the program with; None: the top of the
                block, or FFFEh past 64 KiB.  Past the block, up to where
                the segment ends, memory holds a pattern that the run must
                leave whole (Run.outside); so must the 24 bytes that each
                int 21h puts below SP (the CPU's and DOS's frame)
    enhanced    an enhanced keyboard (0040:0096h bit 4), whose BIOS throws
                its own keys (F11, Ctrl-Up: E0h or a scan code past 84h)
                away at an AH=01h or AH=00h, which only AH=11h/10h return
    eats_break  a DOS whose console check takes a waiting Ctrl-Break
                (0000h) out of the keyboard buffer at every int 21h, and
                says nothing of it
    link_calls  whether AX=5802h/5803h are answered; None: from DOS 5 on.
                Unanswered, they fail with "invalid function", but under
                DOS 2, whose calls end at AH=57h, come back with AL=0 and
                the flags unchanged
    devices     {name: DX}: devices of the case's own, or in place of one
                of DEVICES, with what IOCTL 4400h says of a handle to each
    direction   the direction flag at the start
    video       the video adapter, as its BIOS answers int 10h AX=1A00h and
                AH=12h BL=10h and int 11h's bits 4-5 tell it: "vga",
                "ega", "cga" or "mda"
    roms        {segment: bytes}: ROMs and whatever else lies in the first
                megabyte before the run; None: the VGA's BIOS at C000
                (vga_bios())
    xms         an Xms driver, or None
    timer_at    n: the timer raises an interrupt during the n-th
                instruction the program executes, taken as the 8086 takes
                it, at the first instruction's end with IF set
    stack_used  the bytes of the caller's stack that each int 21h takes
                below SP, the CPU's frame with it: 24, DOS's own registers;
                more where resident programs hook int 21h and run on it
    closed      standard handles (0-4) that the parent closed before the
                start: DOS hands each out again, the lowest first

A call's kind: "open" (3Dh), "create" (3Ch), "write" (40h to a file or
device the program opened), "stdout" and "stderr" (40h to handles 1 and
2), "read" (3Fh), "commit" (68h), "close" (3Eh), "reset" (0Dh).  A file
is read from where its handle stands; a handle opened for reading alone
can't be written, nor one opened for writing alone read (error 5).  The
devices CON, NUL, AUX, PRN and CLOCK$ are there in every folder, as in
DOS; a handle to a device is in cooked mode until IOCTL 4401h sets its
raw bit (20h), and a cooked device other than NUL turns each tab into
spaces up to the next eighth column and takes no byte from a 1Ah on.
Ctrl-Break typed (a key 0000h in keys) calls int 1Bh, as the BIOS does,
with the key left in the buffer; the int 1Bh handler that was there
before the run counts what reaches it ("int 1Bh chained").  An XMS
driver's upper memory blocks are handed out as function 10h asks and
taken back at 11h; those it still lends out when the first store reaches
the card, or at the end, are Run.lent.

run() returns a Run: the status (None after int 20h), how it ended, the
bytes on standard output and error, the files and the devices' output
afterwards, every DOS and BIOS call in order (as short texts), the
stores into the card's span, the reads of each page, the int 24h
answers, the keys left, the link state, the upper memory blocks lent,
the vectors left changed, the
bytes written past the block, the instructions an 8086 doesn't have, and the count of the program's
instructions executed besides its REP string instructions.
"""
import dataclasses
import os
import random
import sys

try:
    from unicorn import Uc, UcError, UC_ARCH_X86, UC_MODE_16
    from unicorn import UC_HOOK_CODE, UC_HOOK_INTR, UC_HOOK_MEM_READ, UC_HOOK_MEM_WRITE
    from unicorn import x86_const as x86
except ImportError as error:
    reason = f"can't import the unicorn module ({error}) (Debian: python3-unicorn)"
    if os.environ.get("CI") == "true":
        print(f"failed: {reason} (under CI nothing may be skipped)")
        sys.exit(1)
    print(f"skipped: {reason}")
    sys.exit(77)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import expect  # noqa: E402
from expect import PAGE, PAGES, flaky  # noqa: E402,F401

SPAN = 0x2003                       # the window, then page_low, a byte, page_high
PSP = 0x1000
DOS = 0x0050                        # DOS's own code and data, below any MCB
EMS_CLIENT = 0x0090                 # a program that hooked int 67h after the driver
LIST_OF_LISTS = 0x0020              # at DOS:0020h, the first MCB just before
DEVICE = 0x0030                     # a block device's header, for int 24h
EMS_SEGMENT = 0x0080                # an EMS driver's header: its name at 0Ah
# The stubs at DOS:0000h: each an INT that comes back here, or an IRET.
STUB_IRET = 0x00                    # IRET
STUB_CRITICAL_DONE = 0x01           # int F1h: the program's int 24h returned
STUB_USER = 0x03                    # int F2h, IRET: the user's answer to int 24h
STUB_BREAK_DONE = 0x06              # int F3h: the program's int 23h returned
STUB_BREAK_DEFAULT = 0x08           # int F4h: DOS's own int 23h, which ends the program
STUB_XMS = 0x0A                     # int F5h: the XMS driver's entry, which returns as RETF does
STUB_CTRL_BREAK = 0x0C              # int F6h, IRET: int 1Bh before the run
STUBS = bytes([0xCF, 0xCD, 0xF1, 0xCD, 0xF2, 0xCF, 0xCD, 0xF3, 0xCD, 0xF4, 0xCD, 0xF5, 0xCD, 0xF6, 0xCF])

CTRL_C = 0x2E03
CTRL_BREAK = 0x0000
F11 = 0x8500                        # an enhanced keyboard's own keys
CTRL_UP = 0x8D00
ENHANCED_KEYBOARD = 0x496           # 0040:0096h, bit 4
PATTERN = bytes(range(7, 256, 7))   # what lies past a small block
DOS_FRAME = 24                      # int 21h: flags, CS, IP, then DOS's own 9 registers
ANSWERS = {"ignore": 0, "retry": 1, "abort": 2, "fail": 3}
DEVICES = {  # IOCTL 4400h's DX for each device
    "CON": 0x80D3, "NUL": 0x8084, "AUX": 0x80C0, "PRN": 0xA8C0, "CLOCK$": 0xC088,
}
EMS_DEVICE = ("EMMXXXX0", 0xC080)
RAW = 0x20
ERROR_INVALID_FUNCTION, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND = 1, 2, 3
ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE, ERROR_FAIL_ON_INT24 = 5, 6, 0x53

# The opcodes, after any 8086 prefix, that an 8086 doesn't have: the 386's
# operand and address size prefixes, FS and GS, the two-byte opcodes (0Fh
# is POP CS on an 8086), and the 186's PUSHA/POPA, BOUND, PUSH and IMUL
# with an immediate, INS/OUTS, shifts by an immediate, ENTER and LEAVE.
NOT_8086 = set(range(0x60, 0x70)) | {0x0F, 0xC0, 0xC1, 0xC8, 0xC9}
PREFIXES_8086 = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}
STRING_OPCODES = set(range(0xA4, 0xA8)) | set(range(0xAA, 0xB0))


def steady_page(page, read=1):
    """The bytes a steady card shows at a page: each page its own."""
    return random.Random(page).randbytes(PAGE)


@dataclasses.dataclass
class Card:
    """A card whose window is at segment:0000, its page registers at
    2000h (page_low) and 2002h (page_high); shown(page, read) gives the
    window's bytes at each read of a page, counted from 1 over the whole
    run: a page selected again goes on counting."""
    segment: int
    shown: object = steady_page


@dataclasses.dataclass
class Ems:
    """An EMS driver; frame None: AH=41h fails (AH=84h), there is no page
    frame, and BX is left holding what was there or bx.  named: its name
    EMMXXXX0 stands at int 67h's segment:000Ah (False: another program
    hooked int 67h after it); device: it has the device EMMXXXX0, ready
    for output ("busy": not ready)."""
    frame: object = 0xE000
    bx: object = None
    named: bool = True
    device: object = True


@dataclasses.dataclass
class Xms:
    """An XMS driver with free upper memory blocks [(segment,
    paragraphs)], handed out as function 10h asks, from the first block
    that has room, the rest of it staying free."""
    blocks: list = dataclasses.field(default_factory=list)


def rom(size, fill=0x00, checksum=True):
    """An option ROM of size bytes: 55 AA, its size byte, fill, and its
    last byte making the sum 0 (checksum False: 1)."""
    data = bytearray([0x55, 0xAA, size // 512]) + bytearray([fill]) * (size - 3)
    data[-1] = (-sum(data[:-1]) + (0 if checksum else 1)) & 0xFF
    return bytes(data)


def vga_bios():
    """The VGA's BIOS at C000, 32 KiB."""
    return rom(0x8000, 0x90)


# The video adapters: what int 10h AX=1A00h and AH=12h BL=10h leave in
# AL and BL, and int 11h's bits 4-5.
VIDEO = {"vga": (0x1A, 0x03, 0x20), "ega": (None, 0x03, 0x00), "cga": (None, None, 0x20),
         "mda": (None, None, 0x30)}


@dataclasses.dataclass
class Critical:
    """The n-th call of a kind meets a critical error, which the handler
    before the program's (the user) answers with answer.  offered: the AH
    DOS gives int 24h; None: the usual one for the DOS version.  ignored:
    the error that the call then fails with when Ignore is taken, as
    some DOSes answer an open; None: it is said to have worked."""
    kind: str
    n: int
    answer: str
    offered: object = None
    ignored: object = None


@dataclasses.dataclass
class Run:
    status: object = None
    end: str = ""
    stdout: bytes = b""
    stderr: bytes = b""
    files: dict = dataclasses.field(default_factory=dict)
    devices: dict = dataclasses.field(default_factory=dict)
    calls: list = dataclasses.field(default_factory=list)
    stores: list = dataclasses.field(default_factory=list)
    strays: list = dataclasses.field(default_factory=list)
    reads: dict = dataclasses.field(default_factory=dict)
    answers: list = dataclasses.field(default_factory=list)
    keys: list = dataclasses.field(default_factory=list)
    linked: object = None
    lent: list = dataclasses.field(default_factory=list)
    vectors: list = dataclasses.field(default_factory=list)
    outside: list = dataclasses.field(default_factory=list)
    not_8086: list = dataclasses.field(default_factory=list)
    instructions: int = 0

    def file_calls(self):
        """The calls that touch a file or a device other than the console
        handles 1 and 2, and the program's end."""
        words = ("open", "create", "dup", "ioctl", "output", "write", "read", "commit", "close", "reset", "exit",
                 "int 20h",
                 "abort")
        return [c for c in self.calls if c.split()[0] in words and not c.startswith(("write 1 ", "write 2 "))]


def progress(segment, name, pages=PAGES):
    """The banner and the counts up to a page, with DOS's line ends."""
    return expect.progress(expect.window_of(segment), name, pages, b"\r\n")


def message(name, **fields):
    """A message of expect.MESSAGES as DOS prints it, with CR LF."""
    return expect.message(name, b"\r\n", **fields)


def unreachable(segment, reason):
    """Status 96's message for a card at a segment, as DOS prints it."""
    return expect.unreachable(expect.window_of(segment), reason, b"\r\n")


def page_stores(pages=PAGES, checked=0):
    """What a dump stores into the card, as Run.stores holds them: a
    byte each, page_low, then page_high, a page, for the pages it dumped
    and then for the pages its check pass selected (none where nothing
    is read back)."""
    return [(offset, value, 1) for offset, value in expect.page_stores(pages) + expect.page_stores(checked)]


def read_back(name, pages=PAGES, handle=5):
    """The check pass's file calls: the file opened again for reading, a
    read for each page it reached, and the close."""
    return ["open %s 00h" % name] + ["read %d %d" % (handle, PAGE)] * pages + ["close %d" % handle]


def dump_of(card, pages=PAGES):
    """What a whole dump of a steady card holds, or its first pages."""
    return b"".join(card.shown(page, 1) for page in range(pages))


def default_offered(dos, kind):
    write = 1 if kind in ("write", "stdout", "stderr", "create", "close", "commit") else 0
    return write | 0x38 if dos >= (3, 10) else write


def kind_of(ah, bx, target=None):
    """A call's kind; target: what the handle bx is open on.  The close of
    a copy of a console handle is a kind of its own."""
    if ah == 0x3E and target and target[0] == "console":
        return "close console"
    return {0x3D: "open", 0x3C: "create", 0x3F: "read", 0x68: "commit", 0x3E: "close", 0x0D: "reset"}.get(
        ah, {1: "stdout", 2: "stderr"}.get(bx, "write") if ah == 0x40 else None)


def device_name(name, devices=DEVICES):
    base = name.upper().replace("/", "\\").split("\\")[-1].split(".")[0].rstrip(":")
    return base if base in devices else None


def mcb_bytes(kind, owner, size, name):
    return bytes([ord(kind)]) + owner.to_bytes(2, "little") + size.to_bytes(2, "little") + bytes(3) \
        + name.encode("latin1")[:8].ljust(8, b"\0")


def run(image, tail, dos=(5, 0), files=None, readonly=(), disk_free=None, card=None, kib=640,
        chain=None, linked=0, ems=None, critical=(), breaks=(), keys=None, failing=None,
        top=0xA000, devices=None, direction=0, closed=(), lost=(), short=None, sp=None, enhanced=False,
        eats_break=False, link_calls=None, video="vga", roms=None, xms=None, timer_at=None, stack_used=DOS_FRAME,
        seconds=30):
    if len(tail) > 126:
        raise ValueError("DOS's command tail holds 127 bytes with its CR, not %d" % (len(tail) + 1))
    uc = Uc(UC_ARCH_X86, UC_MODE_16)
    uc.mem_map(0, 0x110000)         # past 1 MiB too: an 8086 would wrap there
    got = Run()
    files = {name.upper(): bytearray(data) for name, data in (files or {}).items()}
    readonly = {name.upper() for name in readonly}
    keys = dict(keys or {})
    buffer = [keys.pop(0)] if 0 in keys else []
    failing = dict(failing or {})
    short = dict(short or {})
    state = {"low": 0, "page": None, "pending": None, "grown": 0, "pages": 0,
             "linked": linked, "counts": {}, "executed": 0}
    umbs_free = sorted(xms.blocks) if xms else []
    umbs_lent = []
    # The console's three handles write into stdout and stderr; a device
    # the program opens, CON too, into sent.
    handles = {0: ("console", "stdin"), 1: ("console", "stdout"), 2: ("console", "stderr"),
               3: ("device", "AUX"), 4: ("device", "PRN")}
    for handle in closed:
        del handles[handle]
    positions = {}
    modes = {}                      # a handle's access: AL of its open, 0 to 2
    devices = {**DEVICES, **(devices or {})}
    if ems and ems.device:
        devices.setdefault(*EMS_DEVICE)
    if link_calls is None:
        link_calls = dos >= (5, 0)
    # Each handle to a device: its device word, raw or cooked, and the
    # column its output has reached.
    device_words = {3: devices["AUX"], 4: devices["PRN"]}
    columns = {}
    sent = {}
    judged = {}

    def reg(name):
        return uc.reg_read(getattr(x86, "UC_X86_REG_" + name.upper()))

    def set_reg(name, value):
        uc.reg_write(getattr(x86, "UC_X86_REG_" + name.upper()), value & 0xFFFF)

    def flag(bit, on):
        flags = uc.reg_read(x86.UC_X86_REG_EFLAGS)
        uc.reg_write(x86.UC_X86_REG_EFLAGS, flags | bit if on else flags & ~bit)

    def word(address):
        return int.from_bytes(uc.mem_read(address, 2), "little")

    def put_word(address, value):
        uc.mem_write(address, (value & 0xFFFF).to_bytes(2, "little"))

    def push(value):
        sp = (reg("sp") - 2) & 0xFFFF
        set_reg("sp", sp)
        put_word(reg("ss") * 16 + sp, value)

    def pop():
        sp = reg("sp")
        set_reg("sp", sp + 2)
        return word(reg("ss") * 16 + sp)

    def vector(number):
        return word(number * 4), word(number * 4 + 2)

    def jump(segment, offset):
        set_reg("cs", segment)
        set_reg("ip", offset)

    def end(how, status=None):
        got.end, got.status = how, status
        uc.emu_stop()

    # The machine: the vectors, DOS's stubs, its list of lists, the MCB
    # chain, the EMS driver's name, the PSP and the program.
    for number in range(256):
        put_word(number * 4, STUB_IRET)
        put_word(number * 4 + 2, DOS)
    uc.mem_write(DOS * 16, STUBS)
    put_word(0x23 * 4, STUB_BREAK_DEFAULT)
    put_word(0x24 * 4, STUB_USER)
    put_word(0x1B * 4, STUB_CTRL_BREAK)
    for segment, data in ({0xC000: vga_bios()} if roms is None else roms).items():
        uc.mem_write(segment * 16, data)
    uc.mem_write(DOS * 16 + DEVICE, bytes([0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00]))
    if ems:
        uc.mem_write(EMS_SEGMENT * 16 + 0x0A, b"EMMXXXX0")
        put_word(0x67 * 4, 0x12)
        put_word(0x67 * 4 + 2, EMS_SEGMENT if ems.named else EMS_CLIENT)
    if enhanced:
        uc.mem_write(ENHANCED_KEYBOARD, b"\x10")
    if chain is None:
        chain = [(PSP - 1, PSP, 0xA000 - PSP, "")]
    link_block = max((i for i, block in enumerate(chain) if block[0] < 0x9FFF), default=None)
    has_umb = any(block[0] >= 0x9FFF for block in chain)

    def lay_out_chain():
        for i, (segment, owner, size, name, *kind) in enumerate(chain):
            last = i == len(chain) - 1 or (i == link_block and not (has_umb and state["linked"]))
            uc.mem_write(segment * 16, mcb_bytes(kind[0] if kind else "Z" if last else "M", owner, size, name))

    lay_out_chain()
    put_word(DOS * 16 + LIST_OF_LISTS - 2, chain[0][0])
    vectors_before = bytes(uc.mem_read(0, 1024))

    uc.mem_write(PSP * 16, bytes([0xCD, 0x20]))
    put_word(PSP * 16 + 2, top)
    for number, at in ((0x22, 0x0A), (0x23, 0x0E), (0x24, 0x12)):
        uc.mem_write(PSP * 16 + at, bytes(uc.mem_read(number * 4, 4)))
    uc.mem_write(PSP * 16 + 0x80, bytes([len(tail)]) + tail + b"\r")
    uc.mem_write(PSP * 16 + 0x100, image)
    for name in ("cs", "ds", "es", "ss"):
        set_reg(name, PSP)
    room = (top - PSP) * 16
    set_reg("sp", min(0x10000, room) - 2 if sp is None else sp)
    # Past a block under 64 KiB, to the segment's end: the pattern.
    past = (top * 16, PSP * 16 + 0x10000) if room < 0x10000 else None
    if past:
        uc.mem_write(past[0], (PATTERN * (0x10000 // len(PATTERN) + 1))[:past[1] - past[0]])
    put_word(PSP * 16 + reg("sp"), 0)
    if past:
        # DOS's own word at SP, where SP is past the block, is DOS's doing.
        pattern = bytes(uc.mem_read(past[0], past[1] - past[0]))
    # What DOS leaves in the other registers: not zeros to count on.
    for name, value in (("ax", 0), ("bx", 0), ("cx", 0x00FF), ("dx", PSP), ("si", 0x0100),
                        ("di", 0xFFFE), ("bp", 0x091C)):
        set_reg(name, value)
    flag(0x400, direction)
    flag(0x200, True)

    # The card.
    window = card.segment * 16 if card else None

    def reads_so_far():
        return len(got.reads.get(state["page"], ()))

    def show_read():
        if state["page"] is not None:
            uc.mem_write(window, card.shown(state["page"], reads_so_far() + 1))

    # The vectors the program hooks for the run: int 1Bh (put back at its
    # end), 23h and 24h (which DOS puts back from the PSP).
    hooked = {n * 4 + i for n in (0x1B, 0x23, 0x24) for i in range(4)}

    def stray(uc_, access, address, size, value, _):
        if set(range(address, address + size)) <= hooked:
            return
        if window is None or not window <= address < window + SPAN:
            got.strays.append("%05X %0*X" % (address, 2 * size, value & (1 << 8 * size) - 1))

    def store(uc_, access, address, size, value, _):
        if not got.stores:
            got.lent = list(umbs_lent)
        offset = address - window
        got.stores.append((offset, value & (1 << 8 * size) - 1, size))
        if offset == 0x2000:
            state["low"] = value & 0xFF
        elif offset == 0x2002:
            state["page"] = (value & 3) << 8 | state["low"]
            show_read()

    # Each instruction is judged once for the 8086.  A string instruction
    # with a REP prefix is then left out of the hook's ranges: a hook on
    # it is called at each of its rounds, which would slow a dump down
    # twentyfold.  A read of the window is seen where its first word is
    # read, by a REP MOVSW or REPE CMPSW of a whole page, and taken as
    # done at the next instruction.
    program = (PSP * 16, PSP * 16 + 0xFFFF)
    left_out = []
    code_hooks = []

    def hook_program():
        for hook in code_hooks:
            uc.hook_del(hook)
        code_hooks.clear()
        start = program[0]
        for address, size in sorted(left_out) + [(program[1] + 1, 0)]:
            if address > start:
                code_hooks.append(uc.hook_add(UC_HOOK_CODE, code, begin=start, end=address - 1))
            start = address + size

    def code(uc_, address, size, _):
        if state["pending"]:
            finish_read(state["pending"])
        if timer_at is not None and state["executed"] >= timer_at \
                and uc.reg_read(x86.UC_X86_REG_EFLAGS) & 0x200:
            raise_timer(address)
        state["executed"] += 1
        if address in judged:
            got.instructions += 1
            return
        op = bytes(uc.mem_read(address, size))
        i = 0
        while i < len(op) - 1 and op[i] in PREFIXES_8086:
            i += 1
        judged[address] = op
        if op[i] in NOT_8086:
            got.not_8086.append("%04X:%04X %s" % (PSP, address - PSP * 16, op.hex(" ")))
        if op[i] in STRING_OPCODES and {0xF2, 0xF3} & set(op[:i]):
            left_out.append((address, size))
            hook_program()
        else:
            got.instructions += 1

    # The timer's interrupt, once, with the BIOS's handler a bare IRET:
    # all it leaves is the CPU's frame below SP, the flags, CS and IP.
    def raise_timer(address):
        nonlocal timer_at
        timer_at = None
        got.calls.append("int 08h")
        sp_ = reg("sp")
        for at, value in ((sp_ - 2, uc.reg_read(x86.UC_X86_REG_EFLAGS)), (sp_ - 4, reg("cs")),
                          (sp_ - 6, address - reg("cs") * 16)):
            put_word(reg("ss") * 16 + (at & 0xFFFF), value)

    def window_read(uc_, access, address, size, value, _):
        op = judged.get(reg("cs") * 16 + reg("ip"), b"")
        prefixes = [b for b in op[:-1] if b in PREFIXES_8086]
        if state["pending"] or not op or op[len(prefixes)] not in (0xA5, 0xA7) \
                or reg("cx") != PAGE // 2:
            return
        kind = "copy" if op[len(prefixes)] == 0xA5 else "compare"
        state["pending"] = (kind, address, reg("es") * 16 + reg("di"), reg("si"))

    def finish_read(pending):
        state["pending"] = None
        kind, _, destination, si = pending
        if kind == "copy":
            copied = bytes(uc.mem_read(destination, PAGE))
            whole = reg("si") - si == PAGE and copied == card.shown(state["page"], reads_so_far() + 1)
            kind = "copy" if whole else "part"
        got.reads.setdefault(state["page"], []).append(kind)
        show_read()

    # DOS.
    def text(segment, offset, length):
        return bytes(uc.mem_read(segment * 16 + offset, length))

    def asciiz(segment, offset):
        raw = text(segment, offset, 128)
        return raw[:raw.index(0)].decode("latin1") if 0 in raw else None

    def opened(name, mode):
        if device_name(name, devices):
            sent.setdefault(device_name(name, devices), bytearray())
            target = ("device", device_name(name, devices))
        else:
            target = ("file", name.upper())
        handle = next(h for h in range(20) if h not in handles)
        handles[handle] = target
        positions[handle] = 0
        modes[handle] = mode
        if target[0] == "device":
            device_words[handle] = devices[target[1]]
        return handle

    def cooked(handle, data):
        """What a device in cooked mode sends of data, and how many bytes
        it takes: those up to a 1Ah, each tab as spaces to the next
        eighth column."""
        taken = data[:data.index(0x1A)] if 0x1A in data else data
        out = bytearray()
        for byte in taken:
            column = columns.get(handle, 0)
            if byte == 9:
                out += b" " * (8 - column % 8)
                columns[handle] = column + 8 - column % 8
            else:
                out.append(byte)
                columns[handle] = 0 if byte in (10, 13) else column + 1
        return out, len(taken)

    def write(handle, data, lose=False):
        """The bytes written, or an error code."""
        if handle not in handles:
            return -ERROR_INVALID_HANDLE
        if modes.get(handle) == 0:
            return -ERROR_ACCESS_DENIED
        what, name = handles[handle]
        if what == "console":
            if name != "stdin":
                setattr(got, name, getattr(got, name) + data)
            return len(data)
        if what == "device":
            if device_words[handle] & RAW or name == "NUL":
                sent.setdefault(name, bytearray()).extend(data)
                return len(data)
            out, taken = cooked(handle, data)
            sent.setdefault(name, bytearray()).extend(out)
            return taken
        contents, at = files[name], positions[handle]
        if not data:                # CX=0: the file is cut off here
            del contents[at:]
            return 0
        room_left = len(data) if disk_free is None else max(0, disk_free - state["grown"] + len(contents) - at)
        data = data[:room_left]
        grown = max(0, at + len(data) - len(contents))
        if lose:
            data = bytes(contents[at:at + len(data)]).ljust(len(data), b"\0")
        contents[at:at + len(data)] = data
        state["grown"] += grown
        positions[handle] = at + len(data)
        return len(data)

    def read(handle, cx, dx, ds, n):
        """The bytes read into DS:DX, or an error code."""
        if handle not in handles:
            return -ERROR_INVALID_HANDLE
        if modes.get(handle) == 1:
            return -ERROR_ACCESS_DENIED
        what, name = handles[handle]
        contents = files[name] if what == "file" else b""
        data = bytes(contents[positions[handle]:positions[handle] + cx])[:short.get(n, cx)]
        uc.mem_write(ds * 16 + dx, data)
        positions[handle] += len(data)
        return len(data)

    def do_call(ah, al, bx, cx, dx, ds):
        """A file call: (failed, AX) as DOS gives them back."""
        kind = kind_of(ah, bx, handles.get(bx))
        n = state["counts"].get(kind, 0)
        if kind in failing or (kind, n) in failing:
            return True, failing.get(kind, failing.get((kind, n)))
        if ah in (0x3D, 0x3C):
            name = asciiz(ds, dx)
            # The folder has no folders in it: a path through one, with
            # either of DOS's separators, is not found.
            if name is None or "\\" in name or "/" in name or ":" in name.rstrip(":"):
                return True, ERROR_PATH_NOT_FOUND
            upper = name.upper()
            if ah == 0x3D:
                if not device_name(name, devices) and upper not in files:
                    return True, ERROR_FILE_NOT_FOUND
                if upper in readonly and al & 3:
                    return True, ERROR_ACCESS_DENIED
            elif not device_name(name, devices):
                if upper in readonly:
                    return True, ERROR_ACCESS_DENIED
                files[upper] = bytearray()
            return False, opened(name, al & 3 if ah == 0x3D else 2)
        if ah == 0x40:
            written = write(bx, text(ds, dx, cx), kind == "write" and n in lost)
            return (True, -written) if written < 0 else (False, written)
        if ah == 0x3F:
            count = read(bx, cx, dx, ds, n)
            return (True, -count) if count < 0 else (False, count)
        if ah in (0x68, 0x3E):
            if bx not in handles:
                return True, ERROR_INVALID_HANDLE
            if ah == 0x3E:
                del handles[bx]
            return False, reg("ax")
        if ah == 0x0D:
            return False, reg("ax")
        raise AssertionError(ah)

    def call_text(ah, al, bx, cx, dx, ds):
        if ah in (0x3D, 0x3C):
            name = asciiz(ds, dx)
            return ("open %s %02Xh" % (name, al)) if ah == 0x3D else \
                ("create %s" % name) + ("" if cx == 0 else " attributes %04Xh" % cx)
        if ah in (0x40, 0x3F):
            return "%s %d %d" % ("write" if ah == 0x40 else "read", bx, cx)
        return {0x68: "commit %d" % bx, 0x3E: "close %d" % bx, 0x0D: "reset"}[ah]

    def file_call(ah, al, bx, cx, dx, ds):
        kind = kind_of(ah, bx, handles.get(bx))
        got.calls.append(call_text(ah, al, bx, cx, dx, ds))
        n = state["counts"][kind] = state["counts"].get(kind, 0) + 1
        if (kind, n) in breaks:
            return enter_break((ah, al, bx, cx, dx, ds))
        fault = next((f for f in critical if f.kind == kind and f.n == n), None)
        if fault:
            return enter_critical(fault, (ah, al, bx, cx, dx, ds))
        complete(do_call(ah, al, bx, cx, dx, ds), (ah, al, bx, cx, dx, ds))

    def complete(result, call):
        failed, ax = result
        set_reg("ax", ax)
        flag(1, failed)
        ah, al, bx, cx, dx, ds = call
        if ah == 0x40 and bx >= 5 and not failed and cx == PAGE:
            state["pages"] += 1
            if state["pages"] in keys:
                typed(keys.pop(state["pages"]))
        kind = kind_of(ah, bx, handles.get(bx))
        if (kind, state["counts"].get(kind)) in keys:
            typed(keys.pop((kind, state["counts"][kind])))

    # A key typed during a call.  The BIOS's keyboard interrupt calls int
    # 1Bh at Ctrl-Break, and the program comes back from it to where the
    # call returns.
    def typed(key):
        buffer.append(key)
        if key == CTRL_BREAK:
            got.calls.append("int 1Bh")
            push(uc.reg_read(x86.UC_X86_REG_EFLAGS))
            push(reg("cs"))
            push(reg("ip"))
            jump(*reversed(vector(0x1B)))

    # Int 24h as DOS raises it: the registers of the call on the stack
    # (with the int 21h's return), AH what may be answered, AL the drive,
    # DI the error (a write fault), BP:SI a device header; DS is DOS's.
    # The program's handler comes back to int F1h here.
    def enter_critical(fault, call):
        offered = fault.offered if fault.offered is not None else default_offered(dos, fault.kind)
        state["critical"] = (fault, call, offered, reg("cs"), reg("ip"), reg("sp"))
        for name in ("flags", "cs", "ip"):
            push(uc.reg_read(x86.UC_X86_REG_EFLAGS) if name == "flags" else reg(name))
        for name in ("es", "ds", "bp", "di", "si", "dx", "cx", "bx", "ax"):
            push(reg(name))
        push(uc.reg_read(x86.UC_X86_REG_EFLAGS))
        push(DOS)
        push(STUB_CRITICAL_DONE)
        set_reg("ax", offered << 8 | 2)
        set_reg("di", 0x0A)
        set_reg("bp", DOS)
        set_reg("si", DEVICE)
        set_reg("ds", DOS)
        set_reg("es", DOS)
        flag(0x200, False)
        jump(*reversed(vector(0x24)))

    def critical_done():
        fault, call, offered, cs, ip, sp = state.pop("critical")
        answer = reg("ax") & 0xFF
        got.answers.append((fault.kind, offered, fault.answer, answer))
        for name in ("ax", "bx", "cx", "dx", "si", "di", "bp", "ds", "es"):
            set_reg(name, pop())
        set_reg("sp", sp)
        jump(cs, ip)
        if dos >= (3, 10):
            allowed = {0: 0x20, 1: 0x10, 3: 0x08}
            if answer in (0, 1) and not offered & allowed[answer]:
                answer = 3
            if answer == 3 and not offered & 0x08:
                answer = 2
        elif answer == 3:
            answer = 2
        ah, al, bx, cx, dx, ds = call
        if answer == 1:
            complete(do_call(*call), call)
        elif answer == 0 and fault.ignored is not None:
            complete((True, fault.ignored), call)
        elif answer == 0:
            complete((False, cx if ah in (0x40, 0x3F) else 0), call)
        elif answer == 3:
            complete((True, ERROR_FAIL_ON_INT24), call)
        else:
            got.calls.append("abort")
            end("abort", 0)

    # Ctrl-C as DOS sees it at a call: the program's int 23h with the
    # registers of the call; an IRET goes on with the call, a RETF with
    # the carry set ends the program.
    def enter_break(call):
        state["break"] = (call, reg("sp"), reg("cs"), reg("ip"))
        push(uc.reg_read(x86.UC_X86_REG_EFLAGS))
        push(DOS)
        push(STUB_BREAK_DONE)
        got.calls.append("int 23h")
        jump(*reversed(vector(0x23)))

    def break_done():
        call, sp, cs, ip = state.pop("break")
        if reg("sp") != sp and uc.reg_read(x86.UC_X86_REG_EFLAGS) & 1:
            got.calls.append("ended by Ctrl-C")
            return end("ctrl-c", 0)
        set_reg("sp", sp)
        jump(cs, ip)
        if call is None:            # the handler kept the call's registers
            return dos_call()
        complete(do_call(*call), call)

    def dos_call():
        ah, al = reg("ah"), reg("al")
        bx, cx, dx, ds = reg("bx"), reg("cx"), reg("dx"), reg("ds")
        if dos < (2, 0) and ah > 0x2E:
            got.calls.append("version" if ah == 0x30 else "AH=%02Xh" % ah)
            set_reg("al", 0)
            return
        if kind_of(ah, bx) and not (ah == 0x40 and dos < (2, 0)):
            return file_call(ah, al, bx, cx, dx, ds)
        failed = False
        if ah == 0x30:
            got.calls.append("version")
            set_reg("ax", dos[1] << 8 | dos[0])
            set_reg("bx", 0xFF00)
            set_reg("cx", 0)
        elif ah == 0x09:
            raw = text(ds, dx, 0x10000 - dx)
            got.calls.append("print")
            got.stdout += raw[:raw.index(b"$")]
        elif ah == 0x25:
            got.calls.append("set vector %02Xh" % al)
            put_word(al * 4, dx)
            put_word(al * 4 + 2, ds)
        elif ah == 0x35:
            got.calls.append("get vector %02Xh" % al)
            offset, segment = vector(al)
            set_reg("bx", offset)
            set_reg("es", segment)
        elif ah == 0x44 and al == 0 and dos >= (2, 0):
            got.calls.append("ioctl %d" % bx)
            if bx not in handles:
                failed = True
                set_reg("ax", ERROR_INVALID_HANDLE)
            else:
                what, name = handles[bx]
                set_reg("dx", devices["CON"] if what == "console" else device_words[bx] if what == "device" else 0x0002)
        elif ah == 0x44 and al == 1 and dos >= (2, 0):
            got.calls.append("ioctl %d set %04Xh" % (bx, dx))
            if bx not in handles or handles[bx][0] != "device" or dx >> 8:
                failed = True
                set_reg("ax", ERROR_INVALID_HANDLE if bx not in handles else ERROR_INVALID_FUNCTION)
            else:
                device_words[bx] = device_words[bx] & 0xFF00 | dx
        elif ah == 0x44 and al == 7 and dos >= (2, 0):
            got.calls.append("output status %d" % bx)
            if bx not in handles:
                failed = True
                set_reg("ax", ERROR_INVALID_HANDLE)
            else:
                busy = handles[bx] == ("device", EMS_DEVICE[0]) and ems.device == "busy"
                set_reg("al", 0x00 if busy else 0xFF)
        elif ah == 0x45 and dos >= (2, 0):
            got.calls.append("dup %d" % bx)
            if bx not in handles:
                failed = True
                set_reg("ax", ERROR_INVALID_HANDLE)
            else:
                copy = next(h for h in range(20) if h not in handles)
                handles[copy] = handles[bx]
                for table in (modes, device_words):
                    if bx in table:
                        table[copy] = table[bx]
                set_reg("ax", copy)
        elif ah == 0x4C and dos >= (2, 0):
            got.calls.append("exit %d" % al)
            return end("exit", al)
        elif ah == 0x52 and dos >= (2, 0):
            got.calls.append("list of lists")
            set_reg("es", DOS)
            set_reg("bx", LIST_OF_LISTS)
        elif ah == 0x58 and al == 2 and link_calls:
            got.calls.append("link state")
            set_reg("ax", state["linked"])
        elif ah == 0x58 and al == 3 and link_calls:
            got.calls.append("link %d" % bx)
            if has_umb and bx in (0, 1):
                state["linked"] = bx
                lay_out_chain()
            else:
                failed = True
                set_reg("ax", ERROR_INVALID_FUNCTION)
        elif dos < (3, 0) and ah > 0x57:
            # DOS 2 gives a call past its last one back with AL=0 and the
            # flags as they came.
            got.calls.append("AX=%04Xh" % reg("ax"))
            set_reg("al", 0)
            return
        else:
            got.calls.append("AH=%02Xh" % ah if ah not in (0x44, 0x58) else "AX=%04Xh" % reg("ax"))
            failed = True
            set_reg("ax", ERROR_INVALID_FUNCTION)
        flag(1, failed)

    def keyboard():
        ah = reg("ah")
        got.calls.append("int 16h %02Xh" % ah)
        if ah in (0x00, 0x01) and enhanced:
            # The enhanced keyboard's own keys are thrown away.
            while buffer and (buffer[0] & 0xFF == 0xE0 or buffer[0] >> 8 > 0x84):
                buffer.pop(0)
        if ah in (0x01, 0x11):
            flag(0x40, not buffer)
            if buffer:
                set_reg("ax", buffer[0])
        elif ah in (0x00, 0x10):
            if not buffer:
                return end("waits for a key")
            set_reg("ax", buffer.pop(0))

    def video_call():
        ax, bl = reg("ax"), reg("bl")
        got.calls.append("int 10h %04Xh" % ax if ax == 0x1A00 else "int 10h %02Xh %02Xh" % (ax >> 8, bl))
        display, ega, _ = VIDEO[video]
        if ax == 0x1A00 and display:
            set_reg("ax", display)
            set_reg("bx", 0x0008)
        elif ax >> 8 == 0x12 and bl == 0x10 and ega is not None:
            set_reg("bx", ega)
            set_reg("cx", 0x0009)

    def multiplex():
        ax = reg("ax")
        got.calls.append("int 2Fh %04Xh" % ax)
        if ax == 0x4300 and xms:
            set_reg("al", 0x80)
        elif ax == 0x4310 and xms:
            set_reg("es", DOS)
            set_reg("bx", STUB_XMS)

    # XMS functions 10h and 11h: AX=1 when done, else AX=0 and BL the
    # error, B0h with DX the largest block free, B1h none at all, B2h
    # no block of the driver's at DX.  The return of the far call is
    # made here (Unicorn's RETF after an int hook keeps the stub's IP).
    def xms_call():
        ip = pop()
        jump(pop(), ip)
        ah, dx = reg("ah"), reg("dx")
        got.calls.append("xms %02Xh %04Xh" % (ah, dx))
        if ah == 0x10:
            room = next((i for i, (_, size) in enumerate(umbs_free) if size >= dx), None)
            if room is None:
                set_reg("ax", 0)
                set_reg("bx", reg("bx") & 0xFF00 | (0xB0 if umbs_free else 0xB1))
                set_reg("dx", max((size for _, size in umbs_free), default=0))
                return
            segment, size = umbs_free.pop(room)
            if size > dx:
                umbs_free.insert(room, (segment + dx, size - dx))
            umbs_lent.append((segment, dx))
            set_reg("ax", 1)
            set_reg("bx", segment)
        elif ah == 0x11:
            block = next((b for b in umbs_lent if b[0] == dx), None)
            if block is None:
                set_reg("ax", 0)
                set_reg("bx", reg("bx") & 0xFF00 | 0xB2)
                return
            umbs_lent.remove(block)
            umbs_free.append(block)
            umbs_free.sort()
            set_reg("ax", 1)
        else:
            set_reg("ax", 0)
            set_reg("bx", reg("bx") & 0xFF00 | 0x80)

    def ems_call():
        ah = reg("ah")
        got.calls.append("int 67h %02Xh" % ah)
        if not ems:
            return
        if ah == 0x41 and ems.frame is not None:
            set_reg("ax", 0)
            set_reg("bx", ems.frame)
        else:
            set_reg("ax", 0x8400 | reg("al"))
            if ems.bx is not None:
                set_reg("bx", ems.bx)

    # What an interrupt puts below SP, where the CPU and DOS put it: the
    # flags, CS and IP, and for int 21h the registers DOS saves on the
    # caller's stack.
    def frame(number):
        size = stack_used if number == 0x21 else 6
        sp_ = reg("sp")
        for at in range(sp_ - size, sp_):
            uc.mem_write(reg("ss") * 16 + (at & 0xFFFF), b"\xf1")

    def interrupt(uc_, number, _):
        if number < 0xF0:
            frame(number)
        if number == 0x21:
            state["calls"] = state.get("calls", 0) + 1
            if ("call", state["calls"]) in breaks:
                return enter_break(None)
            dos_call()
            # A DOS whose console check takes Ctrl-Break, at every call.
            if eats_break and buffer and buffer[0] == CTRL_BREAK:
                got.calls.append("Ctrl-Break eaten")
                buffer.pop(0)
        elif number == 0x20:
            got.calls.append("int 20h")
            end("int 20h")
        elif number == 0x12:
            got.calls.append("int 12h")
            set_reg("ax", kib)
        elif number == 0x10:
            video_call()
        elif number == 0x11:
            got.calls.append("int 11h")
            set_reg("ax", 0x4001 | VIDEO[video][2])
        elif number == 0x2F:
            multiplex()
        elif number == 0xF5:
            xms_call()
        elif number == 0xF6:
            got.calls.append("int 1Bh chained")
        elif number == 0x16:
            keyboard()
        elif number == 0x67:
            ems_call()
        elif number == 0xF1:
            critical_done()
        elif number == 0xF2:
            fault = state["critical"][0]
            answer = fault.answer
            set_reg("al", ANSWERS[answer] if isinstance(answer, str) else answer)
        elif number == 0xF3:
            break_done()
        elif number == 0xF4:
            got.calls.append("ended by Ctrl-C")
            end("ctrl-c", 0)
        else:
            got.calls.append("int %02Xh" % number)
            end("int %02Xh" % number)

    uc.hook_add(UC_HOOK_INTR, interrupt)
    hook_program()
    # A store outside the program's own segment is one into memory that
    # is not the program's: none may land anywhere but at the card.
    uc.hook_add(UC_HOOK_MEM_WRITE, stray, begin=0, end=program[0] - 1)
    uc.hook_add(UC_HOOK_MEM_WRITE, stray, begin=program[1] + 1, end=0x10FFFF)
    if card:
        uc.hook_add(UC_HOOK_MEM_WRITE, store, begin=window, end=window + SPAN - 1)
        uc.hook_add(UC_HOOK_MEM_READ, window_read, begin=window, end=window + 1)
    try:
        # A time limit, not a count of instructions: counting them would
        # stop the emulator at each round of a string instruction.
        uc.emu_start(PSP * 16 + 0x100, 0x110000, timeout=seconds * 1_000_000)
    except UcError as error:
        got.end = "crashed: %s at %04X:%04X" % (error, reg("cs"), reg("ip"))
    if not got.end:
        got.end = "ran past %d s" % seconds
    got.files = {name: bytes(data) for name, data in files.items()}
    got.devices = {name: bytes(data) for name, data in sent.items()}
    got.keys = buffer
    got.linked = state["linked"]
    if not got.stores:
        got.lent = list(umbs_lent)
    after = bytes(uc.mem_read(0, 1024))
    got.vectors = [n for n in range(256) if n not in (0x22, 0x23, 0x24)
                   and after[n * 4:n * 4 + 4] != vectors_before[n * 4:n * 4 + 4]]
    if past:
        now = bytes(uc.mem_read(past[0], past[1] - past[0]))
        got.outside = ["%05X" % (past[0] + i) for i in range(len(now)) if now[i] != pattern[i]]
    return got


def report(name, problems):
    """Prints a case's problems; 1 when there are any."""
    if problems:
        print("FAIL: %s: %s" % (name, "; ".join(problems)))
    return 1 if problems else 0


def check(got, status=None, stdout=None, stderr=None, files=None, calls=None, **more):
    """The differences between a run and what it should have done, as
    texts: the status, the console bytes, the files (each compared whole;
    files not named must not be there), the whole call sequence, and any
    other field of the Run given.  Always: no instruction an 8086 lacks,
    no store outside the program's segment but into the card's span and
    the vectors the program hooks, no vector but int 22h-24h left
    changed, nothing written past a block under 64 KiB, no upper memory
    block lent out when the card's first store came (or at the end), and
    every Ctrl-Break that the BIOS raised passed on, once, to the int 1Bh
    handler that was there before the run."""
    problems = []
    want = {"status": status, "stdout": stdout, "stderr": stderr, "calls": calls, **more}
    for field, value in want.items():
        if value is not None and getattr(got, field) != value:
            problems.append("%s %s, not %s" % (field, short(getattr(got, field)), short(value)))
    if files is not None:
        for name in sorted(set(files) | set(got.files)):
            if name not in got.files:
                problems.append("no %s" % name)
            elif name not in files:
                problems.append("the run left %s" % name)
            elif got.files[name] != files[name]:
                problems.append("%s is not as it should be (%d bytes, not %d%s)" % (
                    name, len(got.files[name]), len(files[name]), first_difference(got.files[name], files[name])))
    if got.not_8086:
        problems.append("instructions an 8086 lacks: %s" % ", ".join(got.not_8086[:5]))
    if got.strays:
        problems.append("stores outside the program and the card: %s" % ", ".join(got.strays[:5]))
    if got.vectors:
        problems.append("vectors left changed: %s" % ", ".join("%02Xh" % n for n in got.vectors))
    if got.outside:
        problems.append("%d bytes written past the block, from %s" % (len(got.outside), got.outside[0]))
    if got.lent:
        problems.append("upper memory blocks still lent out: %s" % got.lent)
    if got.calls.count("int 1Bh") != got.calls.count("int 1Bh chained"):
        problems.append("%d Ctrl-Breaks, %d passed on to the int 1Bh before the run" % (
            got.calls.count("int 1Bh"), got.calls.count("int 1Bh chained")))
    return problems


def first_difference(a, b):
    at = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), None)
    return "" if at is None else "; they differ first at byte %d" % at


def short(value):
    text = repr(value)
    return text if len(text) < 400 else text[:400] + "..."


def load(path):
    with open(path, "rb") as file:
        return file.read()
