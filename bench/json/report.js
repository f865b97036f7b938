// Prints the JSON reader comparison from bench_json's Google Benchmark output and the figures of
// json5_bench.js: MB/s (10^6 bytes per second) for each parser and file, and our ratios.
// Usage: node report.js CPP_JSON JS_JSON DATA_DIR
'use strict';
const fs = require('fs');
const path = require('path');

const [cppFile, jsFile, dataDir] = process.argv.slice(2);
const cpp = JSON.parse(fs.readFileSync(cppFile, 'utf8'));
const js = JSON.parse(fs.readFileSync(jsFile, 'utf8'));

const mbps = {};
for (const b of cpp.benchmarks) {
    if (b.aggregate_name !== 'median') continue;
    mbps[b.run_name] = b.bytes_per_second / 1e6;
}
Object.assign(mbps, js);

const files = {
    recording_like: 'recording_like.json',
    content_like: 'content_like.json5',
};
const fmt = (x) => (x === undefined ? '-' : x.toFixed(1));
console.log('');
for (const [name, file] of Object.entries(files)) {
    const size = fs.statSync(path.join(dataDir, file)).size;
    console.log(`${name} (${file}, ${(size / 1e6).toFixed(1)} MB)`);
    for (const parser of ['ours', 'ours_file', 'nlohmann', 'json5js', 'JSON.parse']) {
        const v = mbps[`${parser}/${name}`];
        if (v !== undefined) console.log(`  ${parser.padEnd(11)} ${fmt(v).padStart(8)} MB/s`);
    }
    const ours = mbps[`ours/${name}`];
    for (const peer of ['json5js', 'nlohmann']) {
        const v = mbps[`${peer}/${name}`];
        if (v !== undefined) console.log(`  ours / ${peer}: ${(ours / v).toFixed(2)}x`);
    }
}
console.log('\nours: parse from memory; ours_file: loadJsonFile (file read included).');
console.log('Targets: ours / json5js >= 10x, ours / nlohmann >= 1x on the same plain JSON.');
