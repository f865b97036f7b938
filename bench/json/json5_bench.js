// Times the reference JavaScript json5 parser (and the engine's own JSON.parse on plain JSON)
// on the files bench_json generated. Usage: node json5_bench.js DATA_DIR NODE_MODULES_DIR
// Prints one JSON object: {"name": MB/s, ...}. Text is decoded before timing; the parse alone
// is timed, as bench_json times its parsers on bytes already in memory.
'use strict';
const fs = require('fs');
const path = require('path');

const [dataDir, modules] = process.argv.slice(2);
if (!dataDir || !modules) {
    console.error('usage: node json5_bench.js DATA_DIR NODE_MODULES_DIR');
    process.exit(2);
}
const JSON5 = require(path.join(modules, 'json5'));

// Runs parse until at least `seconds` have passed (and at least twice); returns MB/s (10^6 bytes).
function measure(parse, text, bytes, seconds) {
    parse(text);  // warm-up, also checks that the file parses
    let runs = 0;
    const start = process.hrtime.bigint();
    let elapsed = 0;
    while (runs < 2 || elapsed < seconds) {
        parse(text);
        runs++;
        elapsed = Number(process.hrtime.bigint() - start) / 1e9;
    }
    return (bytes * runs) / elapsed / 1e6;
}

const results = {};
for (const [name, file] of [['recording_like', 'recording_like.json'], ['content_like', 'content_like.json5']]) {
    const buffer = fs.readFileSync(path.join(dataDir, file));
    const text = buffer.toString('utf8');
    results[`json5js/${name}`] = measure(JSON5.parse, text, buffer.length, 3);
    if (name === 'recording_like') results[`JSON.parse/${name}`] = measure(JSON.parse, text, buffer.length, 2);
}
console.log(JSON.stringify(results));
