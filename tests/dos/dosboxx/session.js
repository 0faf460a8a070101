// One headless DOSBox-X session, by npm's emulators package:
//
//   node session.js <node_modules folder> <folder> <cputype> <batch> [<setting> ...]
//
// The files in <folder> are drive C: of a machine with that processor
// (cputype=8086, 286, 386, ...), each setting a line of the [dos]
// section (umb=false); it calls <batch>, which writes END.ST at its end.
// Then every file on C: is written back into <folder>.  The emulators
// package is the one in <node_modules folder>.  Exits 0, 1 when
// the batch did not get to its end within 60 s, or 2 when DOSBox-X
// itself stopped on an error.
"use strict";
const fs = require("fs");
const path = require("path");

const [modules, folder, cputype, batch, ...settings] = process.argv.slice(2);
const dist = path.join(path.resolve(modules), "emulators", "dist");
require(path.join(dist, "emulators.js"));
const emulators = global.emulators;
emulators.pathPrefix = dist + "/";
const seconds = 60;

process.on("uncaughtException", (e) => {
    console.log(`DOSBox-X stopped: ${e.message}`);
    process.exit(2);
});

async function main() {
    const conf = [
        "[cpu]", `cputype=${cputype}`, "core=normal", "cycles=max",
        "[dos]", ...settings,
        "[autoexec]", "mount c .", "c:", `call ${batch}`, "",
    ].join("\n");
    // A file goes to DOSBox-X as its ArrayBuffer, which must hold the
    // file alone: a Buffer from readFileSync may be part of a larger one.
    const init = fs.readdirSync(folder).map((name) => ({
        path: name,
        contents: new Uint8Array(fs.readFileSync(path.join(folder, name))),
    }));
    init.push({ dosboxConf: conf, jsdosConf: { version: emulators.version } });
    const ci = await emulators.dosboxXNode(init);
    const deadline = Date.now() + seconds * 1000;
    let tree;
    for (;;) {
        tree = await ci.fsTree();
        if (tree.nodes.some((node) => node.name === "END.ST"))
            break;
        if (Date.now() > deadline) {
            console.log(`FAIL: ${batch} did not run to its end in ${seconds} s`);
            process.exit(1);
        }
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    for (const node of tree.nodes) {
        if (node.nodes === null)
            fs.writeFileSync(path.join(folder, node.name), await ci.fsReadFile(node.name));
    }
    await ci.exit();
}

main().then(() => process.exit(0), (e) => {
    console.log("FAIL: " + (e && e.stack || e));
    process.exit(1);
});
