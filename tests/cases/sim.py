"""The shared cases (cases.tsv) for cardsnap-sim: each case a process of
its own in a folder of its own, its exact standard output and error, its
status and the files it leaves.

    sim.py <cardsnap-sim> <work folder>

The card, put at D0, is an 8 MiB image of bytes that differ from page to
page, so that a dump in the wrong order shows; CARDSNAP_SIM_FLAKY makes
a case's pages read wrong.  @full is a file the size limit (RLIMIT_FSIZE)
holds to the room of a full disk: the kernel takes the bytes up to it and
refuses the rest, as a filling disk does.  What a case stores is read in
the store log (CARDSNAP_SIM_LOG), kept beside the case's folder: a line
"%06X %02X" a store, the physical address and the value.
"""
import os
import random
import resource
import shutil
import subprocess
import sys

import table

AT = 0xD0000                        # the window, CARDSNAP_SIM_AT=d0


def store_log(stores):
    """The simulated card's log of the stores, (offset, value) each."""
    return "".join("%06X %02X\n" % (AT + offset, value) for offset, value in stores).encode()


def run_case(sim, case, folder, card_image, long_file):
    os.makedirs(folder)
    file = os.path.join(folder, table.file_name(case))
    before = table.before_bytes(case, long_file)
    if before is not None:
        with open(file, "wb") as f:
            f.write(before)
    env = {k: v for k, v in os.environ.items() if not k.startswith("CARDSNAP_SIM_")}
    log = folder + ".log"
    env.update(CARDSNAP_SIM_AT="d0", CARDSNAP_SIM_CARD=card_image, CARDSNAP_SIM_LOG=log)
    if case["card"] != "-":
        env["CARDSNAP_SIM_FLAKY"] = case["card"]
    full = table.file_name(case)
    limit = None
    if "@full" in case["arguments"]:
        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (table.ROOM, table.ROOM))
    run = subprocess.run([sim] + table.arguments(case, full), cwd=folder, env=env,
                         stdin=subprocess.DEVNULL, capture_output=True, timeout=60, preexec_fn=limit)

    with open(card_image, "rb") as f:
        dump = f.read(table.DUMP_SIZE)
    problems = []
    if run.returncode != case["status"]:
        problems.append("status %d, not %d" % (run.returncode, case["status"]))
    for what, got, field in (("standard output", run.stdout, "stdout"), ("standard error", run.stderr, "stderr")):
        problems.append(table.difference(what, got, table.expected_text(case[field], case, full)))
    with open(log, "rb") as f:
        problems.append(table.difference("the store log", f.read(), store_log(table.page_stores(case))))
    want = table.expected_file(case, dump, long_file)
    left = sorted(os.listdir(folder))
    wanted = [] if want is None else [table.file_name(case)]
    if left != wanted:
        problems.append("files left %s, not %s" % (left, wanted))
    if want is not None and os.path.exists(file):
        with open(file, "rb") as f:
            problems.append(table.difference(table.file_name(case), f.read(), want))
    return [p for p in problems if p]


def main():
    sim, work = os.path.abspath(sys.argv[1]), sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    rng = random.Random(1)
    card_image = os.path.join(work, "card.img")
    with open(card_image, "wb") as f:
        f.write(rng.randbytes(2 * table.DUMP_SIZE))
    long_file = table.long_file()
    failures = 0
    every = table.read_cases()
    cases = [case for case in every if table.runs(case, "sim")]
    for case in cases:
        problems = run_case(sim, case, os.path.join(work, case["case"]), card_image, long_file)
        for problem in problems:
            print("FAIL: %s: %s" % (case["case"], problem))
        failures += bool(problems)
    if failures:
        print("%d of %d cases failed; their folders are in %s" % (failures, len(cases), work))
        sys.exit(1)
    left_out = table.left_out_by(every, "sim")
    print("cardsnap-sim: all %d shared cases passed%s" % (len(cases), "; left out: " + left_out if left_out else ""))


main()
