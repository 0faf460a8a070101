"""Whether a run under BLOCK.COM left the memory past its block whole.

    past_block.py <PAST.BIN> ...

Each PAST.BIN holds the block's segment, the segment of the memory past
it, and that memory's first bytes, which held byte i % 251 at offset i
before the run.  One thing there is not the program's doing: at the
start of a .COM, DOSBox writes the word 0 at PSP:FFFEh and the CS:IP it
starts the program at (PSP:0100h) just below it, wherever the block
ends; those six bytes are let be.  Prints a line for each file whose
memory changed otherwise, and exits 1 then.
"""
import struct
import sys


def changed(data):
    hole, past = struct.unpack("<HH", data[:4])
    memory = data[4:]
    pattern = bytes(i % 251 for i in range(len(memory)))
    start_frame = set()
    for psp in range(hole, past):
        at = psp * 16 + 0xFFFA - past * 16
        if 0 <= at and memory[at:at + 6] == struct.pack("<HHH", 0x0100, psp, 0):
            start_frame |= set(range(at, at + 6))
    return [past * 16 + i for i in range(len(memory)) if memory[i] != pattern[i] and i not in start_frame]


failures = 0
for path in sys.argv[1:]:
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as error:
        print("FAIL: %s: %s" % (path, error))
        failures += 1
        continue
    found = changed(data)
    if found:
        print("FAIL: %s: %d bytes past the block changed, from %05Xh" % (path, len(found), found[0]))
        failures += 1
sys.exit(1 if failures else 0)
