#!/usr/bin/env bash
# Compares our JSON5 reader with nlohmann::json and the reference JavaScript json5 parser, in
# one run on the same generated files (about 10 MB each), and prints MB/s and ratios.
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
echo "C++ parsers (bench_json, Google Benchmark, median of 5)"
"$bin" --data "$work" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=json --benchmark_out="$work/cpp.json" --benchmark_out_format=json >/dev/null
echo "JavaScript json5 $version on node $(node --version)"
node "$here/json5_bench.js" "$work" "$work/node/node_modules" >"$work/js.json"
node "$here/report.js" "$work/cpp.json" "$work/js.json" "$work"
