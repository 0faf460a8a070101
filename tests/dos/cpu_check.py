"""CARDSNAP.COM on the oldest PCs, on the PC of pc.py: the processor and
DOS 1.

    cpu_check.py <CARDSNAP.COM>

The program runs on every x86 from the 8088 on.  pc.py judges each
instruction that a case executes, in every DOS case under Unicorn, and
fails the case at one that a 186, 286 or 386 brought; here that judge is
first shown to catch one.  DOS 1 has no handles and no AH=4Ch, and
answers AH=30h with AL=0: there the message goes out through AH=09h and
the end is int 20h, with nothing else asked of DOS.  Exits 77 to skip
when the unicorn module (Debian: python3-unicorn) can't be imported, and
fails instead under CI.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pc  # noqa: E402

OLD_DOS = pc.message("old_dos")
DOS1_END = ["version", "print", "int 20h"]

# A program of a 186's instructions, which the judge must catch: SHL AX,4
# (C1h, which an 8086 takes as RET), PUSH 4Ch (6Ah), then AH=4Ch.
SHIFT_186 = bytes([0xC1, 0xE0, 0x04, 0x6A, 0x4C, 0x58, 0x86, 0xC4, 0xCD, 0x21])

# tail                   what the run shows
CASES = [
    (b" d0 OUT.BIN", {"stdout": OLD_DOS, "stderr": b"", "calls": DOS1_END, "files": {}}),
    (b"", {"stdout": OLD_DOS, "stderr": b"", "calls": DOS1_END, "files": {}}),
    (b" zz OUT.BIN", {"stdout": OLD_DOS, "stderr": b"", "calls": DOS1_END, "files": {}}),
]

image = pc.load(sys.argv[1])
failures = 0
judged = pc.run(SHIFT_186, b"")
if not judged.not_8086 or judged.not_8086[0] != "1000:0100 c1 e0 04":
    print("FAIL: the judge did not catch a 186's SHL AX,4: %s" % judged.not_8086)
    failures += 1
for tail, want in CASES:
    got = pc.run(image, tail, dos=(1, 0), card=pc.Card(0xD000))
    problems = pc.check(got, **want)
    if got.end != "int 20h":
        problems.append("it ended by %s, not int 20h" % got.end)
    if got.stores:
        problems.append("it stored into the card: %s" % got.stores[:3])
    failures += pc.report("DOS 1, tail %r" % tail, problems)
if failures:
    sys.exit(1)
print("the 8086's instructions and DOS 1: all %d cases passed" % (len(CASES) + 1))
