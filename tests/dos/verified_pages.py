"""CARDSNAP.COM's whole dump, in an emulator that answers int 21h itself
and plays a card at D000 whose window can read differently each time.

    verified_pages.py <CARDSNAP.COM>

Each page is looked at where the program reads the window: just after a
REP MOVSW or REPE CMPSW, with DS at the window, the copy or the compare
is counted and the window then shows its next read.  A flaky page shows
its last byte with a different bit flipped on each read, for all its
reads or for the first n.  The DOS version decides the end: a commit
(AH=68h) from 3.30 only, the close, and a disk reset (AH=0Dh) after a
close that worked.  Exits 77 to skip when the unicorn module (Debian:
python3-unicorn) can't be imported, and fails instead under CI.
"""
import os
import sys

try:
    from unicorn import Uc, UC_ARCH_X86, UC_MODE_16, UC_HOOK_CODE, UC_HOOK_INTR, UC_HOOK_MEM_WRITE
    from unicorn import x86_const as x86
except ImportError:
    if os.environ.get("CI") == "true":
        print("failed: the unicorn module is not installed (under CI nothing may be skipped)")
        sys.exit(1)
    print("skipped: the unicorn module is not installed (Debian: python3-unicorn)")
    sys.exit(77)

SEGMENT = 0x1000
BASE = SEGMENT * 16
WINDOW = 0xD000
PAGE = 8192
HANDLE = 5
PATTERN = bytes(range(256)) * (PAGE // 256 + 1) * 2


def true_page(page):
    start = page * 7 % 256
    return PATTERN[start:start + PAGE]


def shown(page, read, flaky):
    """The window's bytes at a page's read (from 1)."""
    bytes_ = true_page(page)
    if page in flaky and (flaky[page] is None or read <= flaky[page]):
        last = bytes_[-1] ^ 1 << (read - 1) % 8
        bytes_ = bytes_[:-1] + bytes([last])
    return bytes_


def run(image, version, flaky, failing=()):
    """What the program did: the file's bytes, the text on standard error,
    the DOS calls after the last page's write, the reads of each page
    (copies and compares, in order) and the status."""
    uc = Uc(UC_ARCH_X86, UC_MODE_16)
    uc.mem_map(0, 0x100000)
    uc.mem_write(BASE + 0x100, image)
    tail = b" d0 OUT.BIN\r"
    uc.mem_write(BASE + 0x80, bytes([len(tail) - 1]) + tail)
    for reg in (x86.UC_X86_REG_CS, x86.UC_X86_REG_DS, x86.UC_X86_REG_ES, x86.UC_X86_REG_SS):
        uc.reg_write(reg, SEGMENT)
    uc.reg_write(x86.UC_X86_REG_SP, 0xFFFE)
    state = {"low": 0, "page": 0, "reads": 0, "status": None}
    file, err, calls, reads = bytearray(), bytearray(), [], {}

    def show_next_read():
        state["reads"] += 1
        uc.mem_write(WINDOW * 16, shown(state["page"], state["reads"], flaky))

    def register_store(uc, access, address, size, value, _):
        if address == WINDOW * 16 + 0x2000:
            state["low"] = value & 0xFF
        elif address == WINDOW * 16 + 0x2002:
            state["page"] = (value & 3) << 8 | state["low"]
            state["reads"] = 0
            show_next_read()

    def after_string_instruction(what):
        def hook(uc, address, size, _):
            if uc.reg_read(x86.UC_X86_REG_DS) != WINDOW:
                return
            if what == "copy":
                di = uc.reg_read(x86.UC_X86_REG_DI)
                copied = bytes(uc.mem_read(BASE + di - PAGE, PAGE))
                whole = uc.reg_read(x86.UC_X86_REG_SI) == PAGE and copied == shown(
                    state["page"], state["reads"], flaky)
                reads.setdefault(state["page"], []).append("copy" if whole else "part")
            else:
                reads.setdefault(state["page"], []).append(what)
            show_next_read()
        return hook

    def carry(failed):
        flags = uc.reg_read(x86.UC_X86_REG_EFLAGS)
        uc.reg_write(x86.UC_X86_REG_EFLAGS, flags | 1 if failed else flags & ~1)

    def interrupt(uc, number, _):
        ax = uc.reg_read(x86.UC_X86_REG_AX)
        bx = uc.reg_read(x86.UC_X86_REG_BX)
        cx = uc.reg_read(x86.UC_X86_REG_CX)
        dx = uc.reg_read(x86.UC_X86_REG_DX)
        ah = ax >> 8
        if number == 0x12:
            uc.reg_write(x86.UC_X86_REG_AX, 640)
            return
        if number != 0x21:
            calls.append("int %02Xh" % number)
            uc.emu_stop()
            return
        failed = False
        if ah == 0x30:
            uc.reg_write(x86.UC_X86_REG_AX, version[1] << 8 | version[0])
        elif ah == 0x35:
            uc.reg_write(x86.UC_X86_REG_ES, 0)
            uc.reg_write(x86.UC_X86_REG_BX, 0)
        elif ah == 0x25:
            pass
        elif ah == 0x58:
            failed = True
            uc.reg_write(x86.UC_X86_REG_AX, 1)
        elif ah == 0x3D:
            uc.reg_write(x86.UC_X86_REG_AX, HANDLE)
        elif ah == 0x40:
            data = bytes(uc.mem_read(uc.reg_read(x86.UC_X86_REG_DS) * 16 + dx, cx))
            uc.reg_write(x86.UC_X86_REG_AX, cx)
            if bx == HANDLE:
                file.extend(data)
                calls.clear()
            elif bx == 2:
                err.extend(data)
        elif ah in (0x68, 0x3E, 0x0D):
            name = {0x68: "commit", 0x3E: "close", 0x0D: "reset"}[ah]
            calls.append(name)
            failed = name in failing
            if failed:
                uc.reg_write(x86.UC_X86_REG_AX, 6)  # invalid handle
        elif ah == 0x4C:
            state["status"] = ax & 0xFF
            uc.emu_stop()
        else:
            calls.append("AH=%02Xh" % ah)
            uc.emu_stop()
        carry(failed)

    uc.hook_add(UC_HOOK_INTR, interrupt)
    uc.hook_add(UC_HOOK_MEM_WRITE, register_store, begin=WINDOW * 16 + 0x2000, end=WINDOW * 16 + 0x2002)
    for opcode, what in ((0xA5, "copy"), (0xA7, "compare")):
        at = image.find(bytes([0xF3, opcode, 0x1F]))
        while at >= 0:
            pop = BASE + 0x100 + at + 2
            uc.hook_add(UC_HOOK_CODE, after_string_instruction(what), begin=pop, end=pop)
            at = image.find(bytes([0xF3, opcode, 0x1F]), at + 1)
    uc.emu_start(BASE + 0x100, BASE + 0x10000, count=50_000_000)
    return bytes(file), bytes(err), calls, reads, state["status"]


STEADY = ["copy", "compare"]
UNSTEADY_TWO = b"cardsnap: 2 of 512 pages read differently each time, the first page 17.\r\n"

# DOS    flaky pages (reads wrong;       failing   calls after the last write     status stderr
#        None: all of them)
CASES = [
    ((2, 0), {}, (), ["close", "reset"], 0, b""),
    ((3, 0), {}, (), ["close", "reset"], 0, b""),
    ((3, 30), {}, (), ["commit", "close", "reset"], 0, b""),
    ((5, 0), {}, (), ["commit", "close", "reset"], 0, b""),
    ((5, 0), {17: 1, 300: 6}, (), ["commit", "close", "reset"], 0, b""),
    ((2, 0), {300: None, 17: None}, (), ["close", "reset"], 92, UNSTEADY_TWO),
    ((5, 0), {17: None, 300: 7}, (), ["commit", "close", "reset"], 92, UNSTEADY_TWO),
    ((3, 30), {}, ("commit",), ["commit", "close", "reset"], 255, b""),
    ((5, 0), {17: None}, ("commit",), ["commit", "close", "reset"], 255,
     b"cardsnap: 1 of 512 pages read differently each time, the first page 17.\r\n"),
    ((3, 0), {}, ("close",), ["close"], 255, b""),
    ((5, 0), {}, ("close",), ["commit", "close"], 255, b""),
]


def expected_reads(page, flaky):
    """Copies and compares in pairs until a pair agrees, eight at most."""
    wrong = flaky.get(page, 0)
    if wrong is None:
        wrong = 8
    return STEADY * min(4, (wrong + 1) // 2 + 1)


def expected_file(flaky):
    pages = []
    for page in range(512):
        reads = expected_reads(page, flaky)
        # Agreed, or never: the last copy, the seventh read.
        pages.append(shown(page, len(reads) - 1, flaky))
    return b"".join(pages)


image = open(sys.argv[1], "rb").read()
failures = 0
for version, flaky, failing, want_calls, want_status, want_err in CASES:
    name = "DOS %d.%02d, flaky %s, failing %s" % (version + (flaky, failing))
    file, err, calls, reads, status = run(image, version, flaky, failing)
    problems = []
    if status != want_status:
        problems.append("status %s, not %d" % (status, want_status))
    if err != want_err:
        problems.append("standard error %r, not %r" % (err, want_err))
    if calls != want_calls:
        problems.append("calls %s, not %s" % (calls, want_calls))
    wrong_reads = [p for p in range(512) if reads.get(p) != expected_reads(p, flaky)]
    if wrong_reads:
        p = wrong_reads[0]
        problems.append("page %d read as %s, not %s" % (p, reads.get(p), expected_reads(p, flaky)))
    if file != expected_file(flaky):
        problems.append("the file is not the pages as agreed (%d bytes)" % len(file))
    if problems:
        print("FAIL: %s: %s" % (name, "; ".join(problems)))
        failures += 1
if failures:
    sys.exit(1)
print("the verified pages and the end of the dump: all %d cases passed" % len(CASES))
