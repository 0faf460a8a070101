"""CARDSNAP.COM under DOSBox-X, run headless in Node by npm's emulators
package (session.js, one process a session): on its 8086, 286 and 386
cores the program runs on those processors for real and dumps a whole
card (DOSBox-X's 8086 takes C1h as RET, as a real 8086 does, so a 186
instruction breaks the run there).  On the 8086 a Ctrl-C stops a dump
with 94, whether DOS sees it or it is typed into the keyboard buffer.
DOSBox-X's own DOS, whose upper memory starts at CC00, then refuses the
places that are not the card's.  This script gives each session its
drive C:, and checks the files the session leaves there.

    dosboxx.py <node> <node_modules folder> <CARDSNAP.COM>
               <folder of LOADWIN, PEEK, FAULT, SETBREAK, TYPEKEY and ERRTO.COM>
               <folder of STATUS.BAT> <work folder>

Each session's drive C: is left in <work folder>/<session>.
"""
import json
import os
import random
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", ".."))
import expect  # noqa: E402

DOS = b"\r\n"
VERSION = "8.4.2"
node, modules, com, fixtures, batches, work = sys.argv[1:7]
failures = 0


def fail(text):
    global failures
    print("FAIL: " + text)
    failures += 1


def read(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


def session(name, cputype, settings, batch, files):
    """Runs one DOSBox-X session on the processor given, with the files as
    drive C:, which calls <batch>; each setting is a line of the [dos]
    section.  Gives back the files on C: once the batch has written
    END.ST.  DOSBox-X itself now and then stops on an error (a null
    function in DOS_CloseFile, as DOS_Terminate ends a program run
    through ERRTO; one session in twenty or so): only that is run again,
    three times at most, and said."""
    drive = os.path.join(work, name)
    for attempt in range(1, 5):
        shutil.rmtree(drive, ignore_errors=True)
        os.makedirs(drive)
        for file, contents in files.items():
            with open(os.path.join(drive, file), "wb") as f:
                f.write(contents)
        command = [node, os.path.join(HERE, "session.js"), modules, drive, cputype, batch, *settings]
        try:
            run = subprocess.run(command, capture_output=True, encoding="latin1", timeout=90)
        except subprocess.TimeoutExpired:
            print("FAIL: %s: the session ran past 90 s" % name)
            sys.exit(1)
        said = (run.stdout + run.stderr).strip()
        if run.returncode == 0:
            break
        if run.returncode == 2 and attempt < 4:
            print("%s: %s; run again" % (name, said))
            continue
        print("FAIL: %s: the session ended with %d: %s" % (name, run.returncode, said))
        sys.exit(1)
    return {file: read(drive, file) for file in os.listdir(drive)}


def check(name, given, got, cases, made, changed):
    """Each case's status, standard output (None where it was not
    redirected) and standard error (None where the case was not run
    through ERRTO); the files the session was given, all as they were
    but those in changed; none made but the batch's results and those in
    made."""
    for case, status, output, error in cases:
        st = got.get(case + ".ST", b"missing").decode("latin1").strip()
        if st != str(status):
            fail("%s: %s: status %s, not %d" % (name, case, st, status))
        if output is not None and got.get(case + ".OUT") != output:
            fail("%s: %s: standard output is not %s" % (
                name, case, "the banner and the counts" if output else "empty"))
        if error is not None and got.get(case + ".ERR") != error:
            fail("%s: %s: standard error is not %r" % (name, case, error))
    for file in given:
        if file not in got:
            fail("%s: %s is gone" % (name, file))
        elif file not in changed and got[file] != given[file]:
            fail("%s: %s changed" % (name, file))
    for file in got:
        if file not in given and file not in made and not file.endswith((".ST", ".OUT", ".ERR", ".REG")):
            fail("%s: the runs left %s" % (name, file))
    for file in made:
        if file not in got:
            fail("%s: no %s" % (name, file))


def same(name, got, file, want, what):
    if got.get(file) != want:
        fail("%s: %s is not %s" % (name, file, what))


def registers(name, got, case, stores):
    """PEEK read the registers into CASEB.REG before the run and CASEA.REG
    after it: the stores, as expect.page_stores gives them, between."""
    problem = expect.registers_changed(got.get(case + "B.REG"), got.get(case + "A.REG"), stores)
    if problem:
        fail("%s: %s: %s" % (name, case, problem))


def progress(window, file, pages=expect.PAGES):
    return expect.progress(window, file, pages, DOS)


def main():
    with open(os.path.join(modules, "emulators", "package.json")) as f:
        version = json.load(f)["version"]
    if version != VERSION:
        print("FAIL: the emulators package is %s, not %s (npm ci in %s)" % (version, VERSION, HERE))
        sys.exit(1)
    shutil.rmtree(work, ignore_errors=True)
    programs = {
        "CARDSNAP.COM": read(os.path.dirname(com), os.path.basename(com)),
        "ERRTO.COM": read(fixtures, "ERRTO.COM"),
        "LOADWIN.COM": read(fixtures, "LOADWIN.COM"),
        "PEEK.COM": read(fixtures, "PEEK.COM"),
        "STATUS.BAT": read(batches, "STATUS.BAT"),
        "WATCHED.BAT": read(HERE, "WATCHED.BAT"),
    }
    empty = b""
    usage = expect.usage(DOS)

    # The window's 8,192 bytes, then 5A A5 5A over its registers, which
    # LOADWIN puts at D000:0000; the card shows the window on every page.
    page = random.Random(3).randbytes(expect.PAGE)
    loaded = bytes([0x5A, 0xA5, 0x5A])
    window = page + loaded
    dump = expect.copies(page)
    given = {**programs, "CPU.BAT": read(HERE, "CPU.BAT"), "WINDOW.BIN": window, "KEEP.BIN": expect.SHORT}

    # No upper memory and no EMS, so that D000 is a place where a card
    # may be.
    plain = ["umb=false", "ems=false"]
    for cpu in ("8086", "286", "386"):
        got = session(cpu, cpu, plain, "CPU.BAT", given)
        check(cpu, given, got, [
            ("LOADWIN", 0, empty, None),
            ("NEW", 0, progress("D000:0000", "NEW.BIN"), empty),
            ("KEEP", 0, progress("D000:0000", "KEEP.BIN"), empty),
            ("SAME", 90, None, expect.message("not_held", DOS, file="SAME.BIN", page=0)),
            ("USAGE", 99, empty, usage),
        ], ["NEW.BIN", "SAME.BIN"], ["KEEP.BIN"])
        same(cpu, got, "NEWB.REG", loaded, "5A A5 5A as LOADWIN left them")
        registers(cpu, got, "NEW", expect.page_stores())
        same(cpu, got, "NEW.BIN", dump, "512 copies of the window")
        same(cpu, got, "KEEP.BIN", dump, "512 copies of the window")

    # Ctrl-C on the 8086: FAULT raises int 23h at the write of a page, as
    # DOS does when it sees the key, or puts Ctrl-C or Ctrl-Break into the
    # keyboard buffer then, which DOSBox-X's DOS leaves to the program; or
    # TYPEKEY puts Ctrl-Break there before the start, which stops the dump
    # before its first page.  Each dump holds the pages before the break;
    # standard output, with standard error, in a file or on the console;
    # BREAK ON, then OFF.
    keys = {**programs, "FAULT.COM": read(fixtures, "FAULT.COM"),
            "SETBREAK.COM": read(fixtures, "SETBREAK.COM"), "TYPEKEY.COM": read(fixtures, "TYPEKEY.COM"),
            "KEYS.BAT": read(HERE, "KEYS.BAT"), "WINDOW.BIN": window}
    got = session("keys", "8086", plain, "KEYS.BAT", keys)
    stops = [("INT23", 3), ("KEYC3", 3), ("KEYB200C", 200), ("KEYB3", 3), ("KEYC3C", 3), ("START", 0)]
    check("keys", keys, got, [("LOADWIN", 0, empty, None)] + [
        (case, 94, None if case.endswith("C") else
         progress("D000:0000", case + ".BIN", count) + DOS + expect.interrupted(DOS), None)
        for case, count in stops], [case + ".BIN" for case, _ in stops], [])
    for case, count in stops:
        same("keys", got, case + ".BIN", expect.copies(page, count), "the first %d pages" % count)
    same("keys", got, "BREAKON.OUT", b"BREAK is on\r\n", "SETBREAK.COM's BREAK is on")
    same("keys", got, "BREAKOFF.OUT", b"BREAK is off\r\n", "SETBREAK.COM's BREAK is off")

    # DOSBox-X's DOS, with upper memory and an EMS page frame.  A refusal
    # leaves its new file empty and the bytes at the registers as they
    # were; in the page frame, whose pages are not mapped, those read FF
    # whatever is stored, so there the status and the reason show it.
    upper = {**programs, "UPPERCC.BAT": read(HERE, "UPPERCC.BAT")}
    got = session("upper", "386", ["umb=true", "ems=true"], "UPPERCC.BAT", upper)

    def refused(window, place):
        return expect.unreachable(window, "there is %s at that place; give the card's own address" % place, DOS)
    check("upper", upper, got, [
        ("UMB", 96, empty, refused("CC00:0000", "upper memory")),
        ("UMBREG", 96, empty, refused("CA00:0000", "upper memory")),
        ("EMS", 96, empty, refused("E000:0000", "an EMS page frame")),
        ("GAP", 0, progress("C800:0000", "GAP.BIN"), empty),
    ], ["UMB.BIN", "UMBREG.BIN", "EMS.BIN", "GAP.BIN"], [])
    for case in ("UMB", "UMBREG", "EMS"):
        same("upper", got, case + ".BIN", empty, "empty")
    for case in ("UMB", "UMBREG"):
        registers("upper", got, case, [])
    # The gap is no card: whatever it holds, nothing changes it during
    # the dump, which is 512 copies of its first page.
    gap = got.get("GAP.BIN", b"")
    if len(gap) < expect.PAGE:
        fail("upper: GAP.BIN holds less than a page")
    else:
        same("upper", got, "GAP.BIN", expect.copies(gap[:expect.PAGE]), "512 copies of its first page")

    if failures:
        print("%d failures; the drives are in %s" % (failures, work))
        sys.exit(1)
    print("CARDSNAP.COM: all DOSBox-X cases passed on the 8086, the 286 and the 386")


main()
