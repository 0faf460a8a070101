"""The shared cases (cases.tsv) for CARDSNAP.COM under Unicorn, with the
small DOS of tests/dos/pc.py: every row, its card's reads differing as
the row says, which DOSBox's RAM never does.

    unicorn_pc.py <CARDSNAP.COM>

The PC has a VGA, its BIOS at C000, and an XMS driver with free upper
memory at C800-CFFF and E000-EFFF, clear of the card's span, which the
program must give back before its first store.  The card is at D000,
each page its own bytes; the file is CASE.BIN in
the one folder, @full a file on a disk with table.ROOM bytes free, @null
the device NUL.  What a row stores is the card's page stores as the PC
saw them, the check pass's after the dump's.  Besides what the row
expects, pc.check fails a run that executed an instruction the 8086
lacks, stored outside the program and the card, or left a vector
changed.  Exits 77 to skip when the unicorn module can't be imported
(pc.py says so).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dos"))
import pc  # noqa: E402
import table  # noqa: E402

NULL = table.NULL["unicorn"]
UPPER_MEMORY = [(0xC800, 0x0800), (0xE000, 0x1000)]


def run_case(image, case):
    name = table.file_name(case)
    card = pc.Card(0xD000, pc.flaky(pc.steady_page, table.wrong_reads(case["card"])))
    long_file = table.long_file()
    before = table.before_bytes(case, long_file)
    machine = {"files": {name: before} if before is not None else {}, "card": card,
               "xms": pc.Xms(UPPER_MEMORY)}
    if "@full" in case["arguments"]:
        machine["disk_free"] = table.ROOM
    if table.break_waiting(case):
        machine["keys"] = {0: pc.CTRL_BREAK}
    words = table.arguments(case, name, NULL)
    got = pc.run(image, b" " + " ".join(words).encode() if words else b"", **machine)
    want = table.expected_file(case, pc.dump_of(pc.Card(0xD000)), long_file)
    return pc.check(got, status=case["status"],
                    stdout=table.expected_text(case["stdout"], case, name, b"\r\n", NULL),
                    stderr=table.expected_text(case["stderr"], case, name, b"\r\n", NULL),
                    files={} if want is None else {name: want},
                    stores=[(offset, value, 1) for offset, value in table.page_stores(case)])


def main():
    image = pc.load(sys.argv[1])
    cases = table.read_cases()
    failures = 0
    ran = 0
    for case in cases:
        if table.runs(case, "unicorn"):
            failures += pc.report(case["case"], run_case(image, case))
            ran += 1
    if failures:
        sys.exit(1)
    left_out = table.left_out_by(cases, "unicorn")
    print("CARDSNAP.COM under Unicorn: all %d shared cases passed%s" % (
        ran, "; left out: " + left_out if left_out else ""))


main()
