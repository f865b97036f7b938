#!/usr/bin/env bash
# Runs every fuzz target already built in a build folder; builds nothing.
#   tests/fuzz/run.sh BUILD_DIR [SECONDS]     (SECONDS per target, default 20)
# For each BUILD_DIR/tests/fuzz/fuzz_<name>: first replays regression/<name>/ (inputs that once
# failed) and corpus/<name>/ once, then fuzzes for SECONDS from the seeds of corpus/<name>/ and
# the inputs found by earlier runs (regression inputs are often huge and would only slow the
# search; they are checked by the replay). New inputs
# go to BUILD_DIR/fuzz-work/<name>/, crashes to BUILD_DIR/fuzz-artifacts/<name>/; the source tree
# is only read. Extra libFuzzer flags for one target may stand in tests/fuzz/fuzz_<name>.options
# (whitespace-separated, e.g. -max_len=4096). Exits non-zero when any target fails.
set -uo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
    echo "usage: $0 BUILD_DIR [SECONDS]" >&2
    exit 2
fi
build=$(cd "$1" && pwd) || exit 2
seconds=${2:-20}
if ! [[ $seconds =~ ^[0-9]+$ ]]; then
    echo "$0: SECONDS must be a whole number" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)

shopt -s nullglob
targets=("$build"/tests/fuzz/fuzz_*)
if [[ ${#targets[@]} -eq 0 ]]; then
    echo "$0: no fuzz targets in $build/tests/fuzz (configure with -DKORVANTIDE_FUZZ=ON and build 'fuzz')" >&2
    exit 1
fi

passed=0
failed=0
for bin in "${targets[@]}"; do
    [[ -x $bin && -f $bin ]] || continue
    target=$(basename "$bin")
    name=${target#fuzz_}
    work="$build/fuzz-work/$name"
    artifacts="$build/fuzz-artifacts/$name/"
    mkdir -p "$work" "$artifacts"
    options=()
    if [[ -f $here/$target.options ]]; then
        read -r -a options < <(grep -v '^#' "$here/$target.options" | tr '\n' ' ')
    fi
    seeds=()
    for dir in "$here/regression/$name" "$here/corpus/$name"; do
        [[ -d $dir ]] && seeds+=("$dir")
    done
    corpus=()
    [[ -d $here/corpus/$name ]] && corpus+=("$here/corpus/$name")

    echo "== $target: replaying ${seeds[*]:-(no seeds)}"
    if [[ ${#seeds[@]} -gt 0 ]] &&
        ! "$bin" -runs=0 -artifact_prefix="$artifacts" "${seeds[@]}" >"$work.replay.log" 2>&1; then
        echo "FAIL $target: a regression or seed input fails (log: $work.replay.log)"
        tail -n 30 "$work.replay.log"
        failed=$((failed + 1))
        continue
    fi

    echo "== $target: fuzzing for ${seconds}s"
    if "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
        "${options[@]}" -artifact_prefix="$artifacts" "$work" "${corpus[@]}" >"$work.fuzz.log" 2>&1; then
        echo "ok   $target: $(grep -E '^stat::number_of_executed_units' "$work.fuzz.log" | awk '{print $2}') runs"
        passed=$((passed + 1))
    else
        echo "FAIL $target: crash input in $artifacts (log: $work.fuzz.log); add it to $here/regression/$name/ once fixed"
        tail -n 40 "$work.fuzz.log"
        failed=$((failed + 1))
    fi
done

echo "fuzz: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
