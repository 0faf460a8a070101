// CARDSNAP.COM under DOSBox-X, run headless in Node by npm's emulators
// package: on its 8086, 286 and 386 cores the program runs on those
// processors for real and dumps a whole card (DOSBox-X's 8086 takes C1h
// as RET, as a real 8086 does, so a 186 instruction breaks the run
// there).  On the 8086 a Ctrl-C stops a dump with 94, whether DOS sees
// it or it is typed into the keyboard buffer.  DOSBox-X's own DOS, whose
// upper memory starts at CC00, then refuses the places that are not the
// card's.
//
//   node dosboxx.js <CARDSNAP.COM> <folder of LOADWIN, PEEK, FAULT, SETBREAK and TYPEKEY.COM>
//                   <ERRTO.COM> <folder of STATUS.BAT> <work folder>
//
// Each session's drive C: is left in <work folder>/<session>.
"use strict";
const fs = require("fs");
const path = require("path");
const { spawnSync } = require("child_process");

const [com, fixtures, errto, statusBatches, work] = process.argv.slice(2);
const here = __dirname;
const version = require(path.join(here, "node_modules", "emulators", "package.json")).version;
if (version !== "8.4.2") {
    console.log(`FAIL: the emulators package is ${version}, not 8.4.2 (npm ci in ${here})`);
    process.exit(1);
}

let failures = 0;
function fail(text) {
    console.log("FAIL: " + text);
    failures++;
}

// Runs one DOSBox-X session (session.js) in a process of its own, on
// the given processor, with the files as drive C:, which calls <batch>;
// each setting is a line of the [dos] section.  Returns the files on C:
// when the batch has written END.ST.  DOSBox-X itself now and then
// stops on an error (a null function in DOS_CloseFile, as DOS_Terminate
// ends a program run through ERRTO; one session in twenty or so): only
// that is run again, three times at most, and said.
function session(name, cputype, settings, batch, files) {
    const drive = path.join(work, name);
    for (let attempt = 1; ; attempt++) {
        fs.rmSync(drive, { recursive: true, force: true });
        fs.mkdirSync(drive, { recursive: true });
        for (const [file, contents] of Object.entries(files))
            fs.writeFileSync(path.join(drive, file), contents);
        const run = spawnSync(process.execPath, [path.join(here, "session.js"), drive, cputype, batch, ...settings],
            { encoding: "latin1", timeout: 90000, killSignal: "SIGKILL", maxBuffer: 64 << 20 });
        if (run.status === 0)
            break;
        if (run.status === 2 && attempt < 4) {
            console.log(`${name}: ${run.stdout.trim()}; run again`);
            continue;
        }
        console.log(`FAIL: ${name}: the session ended with ${run.status ?? run.signal}: ${run.stdout.trim()}`);
        process.exit(1);
    }
    const got = {};
    for (const file of fs.readdirSync(drive))
        got[file] = fs.readFileSync(path.join(drive, file));
    return got;
}

const text = (s) => Buffer.from(s, "latin1");
const banner = (window, file, pages) => {
    let s = `Dumping Card at ${window} to '${file}'\r\n\r\n`;
    for (let page = 1; page <= pages; page++)
        s += `\rPage ${String(page).padStart(3)} of 512.`;
    return text(s);
};
const usage = text("usage: cardsnap <addr> <file>\r\n  <addr> is like 'dc'\r\n  <file> is filename\r\n");
const unreachable = (window, place) =>
    text(`cardsnap: can't reach the card at ${window}: there is ${place} at that place; give the card's own address.\r\n`);
const empty = Buffer.alloc(0);

// Checks each case's status, standard output (null where it was not
// redirected) and standard error (null where the case was not run
// through ERRTO), the
// files the session was given (all as they were, but those in changed)
// and that it made none but the batch's results and those in made.
function check(name, given, got, cases, made, changed) {
    for (const [c, status, output, error] of cases) {
        const st = got[`${c}.ST`] ? got[`${c}.ST`].toString("latin1").trim() : "missing";
        if (st !== String(status))
            fail(`${name}: ${c}: status ${st}, not ${status}`);
        if (output !== null && (!got[`${c}.OUT`] || !got[`${c}.OUT`].equals(output)))
            fail(`${name}: ${c}: standard output is not ${output.length ? "the banner and the counts" : "empty"}`);
        if (error !== null && (!got[`${c}.ERR`] || !got[`${c}.ERR`].equals(error)))
            fail(`${name}: ${c}: standard error is not ${JSON.stringify(error.toString("latin1"))}`);
    }
    for (const file of Object.keys(given)) {
        if (!got[file])
            fail(`${name}: ${file} is gone`);
        else if (!changed.includes(file) && !got[file].equals(given[file]))
            fail(`${name}: ${file} changed`);
    }
    for (const file of Object.keys(got)) {
        if (!(file in given) && !made.includes(file) && !/\.(ST|OUT|ERR|REG)$/.test(file))
            fail(`${name}: the runs left ${file}`);
    }
    for (const file of made) {
        if (!got[file])
            fail(`${name}: no ${file}`);
    }
}

function same(name, got, file, want, what) {
    if (!got[file] || !got[file].equals(want))
        fail(`${name}: ${file} is not ${what}`);
}

async function main() {
    fs.rmSync(work, { recursive: true, force: true });
    const read = (folder, file) => fs.readFileSync(path.join(folder, file));
    const programs = {
        "CARDSNAP.COM": fs.readFileSync(com),
        "ERRTO.COM": fs.readFileSync(errto),
        "LOADWIN.COM": read(fixtures, "LOADWIN.COM"),
        "PEEK.COM": read(fixtures, "PEEK.COM"),
        "STATUS.BAT": read(statusBatches, "STATUS.BAT"),
        "WATCHED.BAT": read(here, "WATCHED.BAT"),
    };

    // The window's 8,192 bytes, then 5A A5 5A over its registers, which
    // LOADWIN puts at D000:0000; the card shows the window on every page.
    const page = require("crypto").randomBytes(8192);
    const loaded = Buffer.from([0x5a, 0xa5, 0x5a]);
    const dump = Buffer.concat(Array(512).fill(page));
    const given = {
        ...programs,
        "CPU.BAT": read(here, "CPU.BAT"),
        "WINDOW.BIN": Buffer.concat([page, loaded]),
        "KEEP.BIN": text("kept as it was"),
    };

    // No upper memory and no EMS, so that D000 is a place where a card
    // may be.
    const plain = ["umb=false", "ems=false"];
    for (const cpu of ["8086", "286", "386"]) {
        const got = session(cpu, cpu, plain, "CPU.BAT", given);
        check(cpu, given, got, [
            ["LOADWIN", 0, empty, null],
            ["NEW", 0, banner("D000:0000", "NEW.BIN", 512), empty],
            ["KEEP", 0, banner("D000:0000", "KEEP.BIN", 512), empty],
            ["USAGE", 99, empty, usage],
        ], ["NEW.BIN"], ["KEEP.BIN"]);
        same(cpu, got, "NEWB.REG", loaded, "5A A5 5A as LOADWIN left them");
        same(cpu, got, "NEW.BIN", dump, "512 copies of the window");
        same(cpu, got, "KEEP.BIN", dump, "512 copies of the window");
        same(cpu, got, "NEWA.REG", Buffer.from([0xff, 0xa5, 0x01]), "FF A5 01, the last page's");
    }

    // Ctrl-C on the 8086: FAULT raises int 23h at the write of a page, as
    // DOS does when it sees the key, or puts Ctrl-C or Ctrl-Break into the
    // keyboard buffer then, which DOSBox-X's DOS leaves to the program;
    // or TYPEKEY puts Ctrl-Break there before the start, which stops the
    // dump before its first page.
    // Each dump holds the pages before the break; standard output, with
    // standard error, in a file or on the console; BREAK ON, then OFF.
    const keys = {
        ...programs,
        "FAULT.COM": read(fixtures, "FAULT.COM"),
        "SETBREAK.COM": read(fixtures, "SETBREAK.COM"),
        "TYPEKEY.COM": read(fixtures, "TYPEKEY.COM"),
        "KEYS.BAT": read(here, "KEYS.BAT"),
        "WINDOW.BIN": Buffer.concat([page, loaded]),
    };
    const interrupted = (pages) => Buffer.concat([banner("D000:0000", `${pages.name}.BIN`, pages.count),
        text("\r\ncardsnap: interrupted.\r\n")]);
    const gotKeys = session("keys", "8086", plain, "KEYS.BAT", keys);
    const stops = [["INT23", 3], ["KEYC3", 3], ["KEYB200C", 200], ["KEYB3", 3], ["KEYC3C", 3], ["START", 0]];
    check("keys", keys, gotKeys, [["LOADWIN", 0, empty, null], ...stops.map(([name, count]) =>
        [name, 94, name.endsWith("C") ? null : interrupted({ name, count }), null])],
        stops.map(([name]) => `${name}.BIN`), []);
    for (const [name, count] of stops)
        same("keys", gotKeys, `${name}.BIN`, Buffer.concat(Array(count).fill(page)), `the first ${count} pages`);
    same("keys", gotKeys, "BREAKON.OUT", text("BREAK is on\r\n"), "SETBREAK.COM's BREAK is on");
    same("keys", gotKeys, "BREAKOFF.OUT", text("BREAK is off\r\n"), "SETBREAK.COM's BREAK is off");

    // DOSBox-X's DOS, with upper memory and an EMS page frame.  A refusal
    // leaves its new file empty and the bytes at the registers as they
    // were; in the page frame, whose pages are not mapped, those read FF
    // whatever is stored, so there the status and the reason show it.
    const upper = { ...programs, "UPPERCC.BAT": read(here, "UPPERCC.BAT") };
    const gotUpper = session("upper", "386", ["umb=true", "ems=true"], "UPPERCC.BAT", upper);
    check("upper", upper, gotUpper, [
        ["UMB", 96, empty, unreachable("CC00:0000", "upper memory")],
        ["UMBREG", 96, empty, unreachable("CA00:0000", "upper memory")],
        ["EMS", 96, empty, unreachable("E000:0000", "an EMS page frame")],
        ["GAP", 0, banner("C800:0000", "GAP.BIN", 512), empty],
    ], ["UMB.BIN", "UMBREG.BIN", "EMS.BIN", "GAP.BIN"], []);
    for (const c of ["UMB", "UMBREG", "EMS"])
        same("upper", gotUpper, `${c}.BIN`, empty, "empty");
    for (const c of ["UMB", "UMBREG"]) {
        if (!gotUpper[`${c}B.REG`] || gotUpper[`${c}B.REG`].length !== 3)
            fail(`upper: ${c}: the bytes at the registers were not read before the run`);
        else
            same("upper", gotUpper, `${c}A.REG`, gotUpper[`${c}B.REG`], "the bytes at the registers as they were");
    }
    // The gap is no card: whatever it holds, nothing changes it during
    // the dump, which is 512 copies of its first page.
    const gap = gotUpper["GAP.BIN"];
    if (!gap || gap.length < 8192)
        fail("upper: GAP.BIN holds less than a page");
    else
        same("upper", gotUpper, "GAP.BIN", Buffer.concat(Array(512).fill(gap.subarray(0, 8192))),
            "512 copies of its first page");

    if (failures) {
        console.log(`${failures} failures; the drives are in ${work}`);
        process.exit(1);
    }
    console.log("CARDSNAP.COM: all DOSBox-X cases passed on the 8086, the 286 and the 386");
}

main().catch((e) => {
    console.log("FAIL: " + (e && e.stack || e));
    process.exit(1);
});
