#!/usr/bin/env bash
# Compares our JSON5 reader with nlohmann::json and the reference JavaScript json5 parser, in
# one run on the same generated files (about 10 MB each), and prints MB/s and ratios. The C++
# parsers and node take turns, ROUNDS times (default 5), so the machine's load falls on both
# alike; the figures are the medians over the rounds.
#   bench/json/run.sh BUILD_DIR        (bench_json must be built: ninja -C BUILD_DIR bench_json)
# Generated files and the npm package json5 go to BUILD_DIR/bench-json/; nothing is written in
# the source tree.
set -euo pipefail

if [[ $# -ne 1 ]]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
bin="$build/bench/json/bench_json"
work="$build/bench-json"
if [[ ! -x $bin ]]; then
    echo "$0: $bin is missing; build it first: ninja -C $build bench_json" >&2
    exit 1
fi
mkdir -p "$work/node"

if [[ ! -f $work/node/node_modules/json5/package.json ]]; then
    echo "installing json5 (npm) into $work/node"
    npm install --prefix "$work/node" --no-audit --no-fund --no-save --silent json5@2 >/dev/null
fi
version=$(node -p "require('$work/node/node_modules/json5/package.json').version")

"$bin" --data "$work" --generate-only
rounds=${ROUNDS:-5}
echo "C++ parsers (bench_json, Google Benchmark) and JavaScript json5 $version on node $(node --version), alternating, $rounds rounds"
for i in $(seq "$rounds"); do
    "$bin" --data "$work" --benchmark_format=json --benchmark_out="$work/cpp_$i.json" \
        --benchmark_out_format=json >/dev/null
    node "$here/json5_bench.js" "$work" "$work/node/node_modules" >"$work/js_$i.json"
done
# The medians over the rounds, in the shapes report.js reads.
python3 - "$work" "$rounds" <<'PY'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
cpp, js = {}, {}
for i in range(1, rounds + 1):
    for b in json.load(open(f"{work}/cpp_{i}.json"))["benchmarks"]:
        if b.get("run_type", "iteration") == "iteration":
            cpp.setdefault(b["run_name"], []).append(b["bytes_per_second"])
    for name, value in json.load(open(f"{work}/js_{i}.json")).items():
        js.setdefault(name, []).append(value)
json.dump({"benchmarks": [{"run_name": n, "aggregate_name": "median", "bytes_per_second": statistics.median(v)}
                          for n, v in cpp.items()]}, open(f"{work}/cpp.json", "w"))
json.dump({n: statistics.median(v) for n, v in js.items()}, open(f"{work}/js.json", "w"))
PY
node "$here/report.js" "$work/cpp.json" "$work/js.json" "$work"
