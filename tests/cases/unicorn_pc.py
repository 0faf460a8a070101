"""The shared cases (cases.tsv) that DOSBox can't play, for CARDSNAP.COM
under Unicorn with the small DOS of tests/dos/pc.py: a card whose reads
differ, which DOSBox's RAM never does; and the rows for DOS alone.

    unicorn_pc.py <CARDSNAP.COM>

The card is at D000, each page its own bytes; the file is CASE.BIN in
the one folder, @full a file on a disk with table.ROOM bytes free.
Besides what the row expects, pc.check fails a run that executed an
instruction the 8086 lacks or left a vector changed.  Exits 77 to skip
when the unicorn module can't be imported (pc.py says so).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dos"))
import pc  # noqa: E402
import table  # noqa: E402


def runs_here(case):
    return case["card"] != "-" or "dos" in case[table.MORE]


def run_case(image, case):
    name = table.file_name(case)
    card = pc.Card(0xD000, pc.flaky(pc.steady_page, table.wrong_reads(case["card"])))
    long_file = table.long_file()
    before = table.before_bytes(case, long_file)
    machine = {"files": {name: before} if before is not None else {}, "card": card}
    if "break" in case[table.MORE]:
        machine["keys"] = {0: pc.CTRL_BREAK}
    if "@full" in case["arguments"]:
        machine["disk_free"] = table.ROOM
    words = table.arguments(case, name)
    got = pc.run(image, b" " + " ".join(words).encode() if words else b"", **machine)
    want = table.expected_file(case, pc.dump_of(pc.Card(0xD000)), long_file)
    return pc.check(got, status=case["status"],
                    stdout=table.expected_text(case["stdout"], case, name, b"\r\n"),
                    stderr=table.expected_text(case["stderr"], case, name, b"\r\n"),
                    files={} if want is None else {name: want})


def main():
    image = pc.load(sys.argv[1])
    failures = 0
    ran = []
    for case in table.read_cases():
        if runs_here(case):
            failures += pc.report(case["case"], run_case(image, case))
            ran.append(case["case"])
    if failures:
        sys.exit(1)
    print("CARDSNAP.COM under Unicorn: the shared cases of a card whose reads differ, and DOS's own, passed: %s"
          % " ".join(ran))


main()
