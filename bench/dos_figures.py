"""What a whole dump costs CARDSNAP.COM, page by page, counted in an
emulator: the instructions the program executes, the string moves (each
REP instruction once, however many words it moves) and the DOS calls.

    dos_figures.py <CARDSNAP.COM>

The machine is as small as a dump needs: DOS 3.30 (no upper memory to
walk), 640 KiB of conventional memory, no EMS driver, no key pressed,
and a file that takes every write whole.  A page is the span from one
store into page_low to the next, measured from page 1 to page 511, so
that neither the start nor the end of the dump counts.  Prints lines
"name: value" for bench/run; exits 77 when the unicorn module (Debian:
python3-unicorn) can't be imported.
"""
import sys

try:
    from unicorn import Uc, UC_ARCH_X86, UC_MODE_16, UC_HOOK_CODE, UC_HOOK_INTR, UC_HOOK_MEM_WRITE
    from unicorn import x86_const as x86
except ImportError:
    print("the unicorn module is not installed (Debian: python3-unicorn)")
    sys.exit(77)

PSP = 0x1000
DOS = 0x0050                    # an IRET for every vector, and no EMS driver's name
WINDOW = 0xD000
FILE = 5
FIRST, LAST = 1, 511
STRING_OPS = {0xA4, 0xA5, 0xA6, 0xA7, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF}
PREFIXES = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}


def measure(image):
    uc = Uc(UC_ARCH_X86, UC_MODE_16)
    uc.mem_map(0, 0x110000)
    for number in range(256):
        uc.mem_write(number * 4, bytes([0, 0, DOS & 0xFF, DOS >> 8]))
    uc.mem_write(DOS * 16, b"\xcf")
    tail = b" d0 OUT.BIN"
    uc.mem_write(PSP * 16, b"\xcd\x20" + (0xA000).to_bytes(2, "little"))
    uc.mem_write(PSP * 16 + 0x80, bytes([len(tail)]) + tail + b"\r")
    uc.mem_write(PSP * 16 + 0x100, image)
    for name in ("CS", "DS", "ES", "SS"):
        uc.reg_write(getattr(x86, "UC_X86_REG_" + name), PSP)
    uc.reg_write(x86.UC_X86_REG_SP, 0xFFFE)

    counting = {"on": False, "stores": 0, "instructions": 0, "strings": 0, "last": None, "status": None}
    calls = {}
    decoded = {}

    def reg(name):
        return uc.reg_read(getattr(x86, "UC_X86_REG_" + name))

    def carry(on):
        flags = reg("EFLAGS")
        uc.reg_write(x86.UC_X86_REG_EFLAGS, flags | 1 if on else flags & ~1)

    def code(uc_, address, size, _):
        if reg("CS") != PSP:
            return
        if address not in decoded:
            op = bytes(uc.mem_read(address, size))
            i = 0
            while i < len(op) - 1 and op[i] in PREFIXES:
                i += 1
            decoded[address] = op[i] in STRING_OPS and (0xF2 in op[:i] or 0xF3 in op[:i])
        repeated = decoded[address]
        # A REP instruction comes here once for each element it moves.
        again = repeated and counting["last"] == address
        counting["last"] = address
        if counting["on"] and not again:
            counting["strings" if repeated else "instructions"] += 1

    def store(uc_, access, address, size, value, _):
        if address != WINDOW * 16 + 0x2000:
            return
        # The n-th store into page_low selects page n - 1.
        page = counting["stores"]
        counting["stores"] += 1
        if page == FIRST:
            counting["on"] = True
        elif page == LAST:
            counting["on"] = False

    def count_call(name):
        if counting["on"]:
            calls[name] = calls.get(name, 0) + 1

    def interrupt(uc_, number, _):
        ax, bx, cx = reg("AX"), reg("BX"), reg("CX")
        ah, al = ax >> 8, ax & 0xFF
        if number == 0x12:
            uc.reg_write(x86.UC_X86_REG_AX, 640)
            return
        if number == 0x16:
            count_call("int 16h AH=%02Xh" % ah)
            if ah in (0x01, 0x11):
                uc.reg_write(x86.UC_X86_REG_EFLAGS, reg("EFLAGS") | 0x40)  # ZF: no key
            return
        if number == 0x20:
            uc.emu_stop()
            return
        if number != 0x21:
            count_call("int %02Xh" % number)
            return
        failed = False
        if ah == 0x30:
            uc.reg_write(x86.UC_X86_REG_AX, 30 << 8 | 3)
        elif ah == 0x35:
            uc.reg_write(x86.UC_X86_REG_ES, DOS)
            uc.reg_write(x86.UC_X86_REG_BX, 0)
        elif ah in (0x3D, 0x3C):
            uc.reg_write(x86.UC_X86_REG_AX, FILE)
        elif ah == 0x44 and al == 0:
            uc.reg_write(x86.UC_X86_REG_DX, 0x0000)   # a file on drive A
        elif ah == 0x40:
            count_call("int 21h AH=40h to %s" % {1: "standard output", 2: "standard error",
                                                  FILE: "the file"}.get(bx, "handle %d" % bx))
            uc.reg_write(x86.UC_X86_REG_AX, cx)
            return carry(False)
        elif ah == 0x4C:
            counting["status"] = al
            uc.emu_stop()
            return
        elif ah not in (0x25, 0x3E, 0x68, 0x0D, 0x33):
            failed = True                               # invalid function, as DOS says
            uc.reg_write(x86.UC_X86_REG_AX, 1)
        count_call("int 21h AH=%02Xh" % ah)
        carry(failed)

    uc.hook_add(UC_HOOK_CODE, code)
    uc.hook_add(UC_HOOK_INTR, interrupt)
    uc.hook_add(UC_HOOK_MEM_WRITE, store, begin=WINDOW * 16 + 0x2000, end=WINDOW * 16 + 0x2000)
    uc.emu_start(PSP * 16 + 0x100, 0x110000, count=100_000_000)
    return counting, calls


def main():
    image = open(sys.argv[1], "rb").read()
    counting, calls = measure(image)
    if counting["status"] != 0:
        print("the dump ended with status %s, not 0: no figures" % counting["status"])
        sys.exit(1)
    pages = LAST - FIRST
    int21 = sum(n for name, n in calls.items() if name.startswith("int 21h"))
    print("instructions a page: %.1f (besides the string moves; limit 150)" % (counting["instructions"] / pages))
    print("string moves a page: %g (REP instructions, each once)" % (counting["strings"] / pages))
    print("int 21h calls a page: %g (aim: 2)" % (int21 / pages))
    for name in sorted(calls):
        print("  %s: %g a page" % (name, calls[name] / pages))


main()
