"""CARDSNAP.COM's first instructions on an 8086, a 286 and a 386, under DOS
1, 2 and 3, in an emulator that answers int 21h and int 20h itself.

    cpu_check.py <CARDSNAP.COM>

The emulator is a 386; an older processor is played by what PUSHF puts on
the stack: FLAGS bits 12-15 always set on an 8086, always clear on a 286
in real mode.  Until the program ends, or until the first instruction that
an 8086 lacks, every instruction is looked at: on the older processors
none of them may be one that a 186, 286 or 386 brought.  Exits 77 to skip
when the unicorn module (Debian: python3-unicorn) can't be imported, as
tests/skip.sh does: under CI (CI=true), where it is installed, that is a
failure instead.
"""
import os
import sys

try:
    from unicorn import Uc, UC_ARCH_X86, UC_MODE_16, UC_HOOK_CODE, UC_HOOK_INTR
    from unicorn import x86_const as x86
except ImportError as error:
    reason = f"can't import the unicorn module ({error}) (Debian: python3-unicorn)"
    if os.environ.get("CI") == "true":
        print(f"failed: {reason} (under CI nothing may be skipped)")
        sys.exit(1)
    print(f"skipped: {reason}")
    sys.exit(77)

SEGMENT = 0x1000
BASE = SEGMENT * 16

# The opcodes, after any 8086 prefix, that an 8086 doesn't have: the 386's
# operand and address size prefixes, FS and GS, the two-byte opcodes, and
# the 186's PUSHA/POPA, BOUND, PUSH and IMUL with an immediate, INS/OUTS,
# shifts by an immediate, ENTER and LEAVE.
NOT_8086 = set(range(0x60, 0x70)) | {0x0F, 0xC0, 0xC1, 0xC8, 0xC9}
PREFIXES_8086 = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}

OLD_CPU = b"cardsnap: needs a 386 or later.\r\n"
OLD_DOS = b"cardsnap: needs DOS 2.0 or later.\r\n"


def run(image, cpu, dos):
    """What the program did: its DOS calls, in order, as short texts, and
    whether it got to an instruction that an 8086 lacks."""
    uc = Uc(UC_ARCH_X86, UC_MODE_16)
    uc.mem_map(0, 0x100000)
    uc.mem_write(BASE + 0x100, image)
    for reg in (x86.UC_X86_REG_CS, x86.UC_X86_REG_DS, x86.UC_X86_REG_ES, x86.UC_X86_REG_SS):
        uc.reg_write(reg, SEGMENT)
    uc.reg_write(x86.UC_X86_REG_SP, 0xFFFE)
    calls = []
    state = {"pushed": False, "past": False}

    def code(uc, address, size, _):
        if state["pushed"]:
            # The word that the PUSHF before this instruction put there.
            sp = BASE + uc.reg_read(x86.UC_X86_REG_SP)
            flags = int.from_bytes(uc.mem_read(sp, 2), "little")
            flags = flags | 0xF000 if cpu == 8086 else flags & 0x0FFF if cpu == 286 else flags
            uc.mem_write(sp, flags.to_bytes(2, "little"))
            state["pushed"] = False
        op = uc.mem_read(address, size)
        i = 0
        while i < len(op) - 1 and op[i] in PREFIXES_8086:
            i += 1
        if op[i] in NOT_8086:
            state["past"] = True
            uc.emu_stop()
        state["pushed"] = op[i] == 0x9C

    def text(offset, length=None):
        if length is None:
            length = bytes(uc.mem_read(BASE + offset, 0x10000 - offset)).index(b"$")
        return bytes(uc.mem_read(BASE + offset, length))

    def interrupt(uc, number, _):
        ax = uc.reg_read(x86.UC_X86_REG_AX)
        bx = uc.reg_read(x86.UC_X86_REG_BX)
        cx = uc.reg_read(x86.UC_X86_REG_CX)
        dx = uc.reg_read(x86.UC_X86_REG_DX)
        ah = ax >> 8
        if number == 0x20:
            calls.append("int 20h")
            uc.emu_stop()
        elif number != 0x21:
            calls.append("int %02Xh" % number)
            uc.emu_stop()
        elif ah == 0x30:
            calls.append("version")
            uc.reg_write(x86.UC_X86_REG_AX, 30 << 8 | dos if dos >= 2 else 0)
        elif ah == 0x09:
            calls.append("print %r" % text(dx))
        elif ah == 0x40 and dos >= 2:
            calls.append("write %d %r" % (bx, text(dx, cx)))
            uc.reg_write(x86.UC_X86_REG_AX, cx)
        elif ah == 0x4C and dos >= 2:
            calls.append("exit %d" % (ax & 0xFF))
            uc.emu_stop()
        else:
            calls.append("AH=%02Xh" % ah)
            uc.emu_stop()

    uc.hook_add(UC_HOOK_CODE, code)
    uc.hook_add(UC_HOOK_INTR, interrupt)
    uc.emu_start(BASE + 0x100, BASE + 0x10000, count=1000)
    return calls, state["past"]


# processor  DOS  what it does                                   past the check
CASES = [
    (8086, 3, ["version", "write 2 %r" % OLD_CPU, "exit 93"], False),
    (286, 3, ["version", "write 2 %r" % OLD_CPU, "exit 93"], False),
    (286, 2, ["version", "write 2 %r" % OLD_CPU, "exit 93"], False),
    (8086, 1, ["version", "print %r" % OLD_CPU, "int 20h"], False),
    (286, 1, ["version", "print %r" % OLD_CPU, "int 20h"], False),
    (386, 1, ["version", "print %r" % OLD_DOS, "int 20h"], False),
    (386, 2, ["version"], True),
    (386, 5, ["version"], True),
]

image = open(sys.argv[1], "rb").read()
failures = 0
for cpu, dos, want_calls, want_past in CASES:
    calls, past = run(image, cpu, dos)
    if calls != want_calls or past != want_past:
        print("FAIL: a %d under DOS %d: %s%s, not %s%s" % (
            cpu, dos, calls, " and on past the check" if past else "",
            want_calls, " and on past the check" if want_past else ""))
        failures += 1
if failures:
    sys.exit(1)
print("the processor and DOS checks: all %d cases passed" % len(CASES))
