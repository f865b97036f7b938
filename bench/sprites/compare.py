#!/usr/bin/env python3
"""Runs bench_sprites (path as the first argument) and prints, per sprite count, the CPU time
of drawSprite against the hand-written GL loop and their ratio (target: at most 1.25)."""
import json, subprocess, sys, collections

binary = sys.argv[1]
extra = sys.argv[2:]
out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_repetitions=5",
                      "--benchmark_report_aggregates_only=true", *extra],
                     check=True, capture_output=True, text=True).stdout
times = collections.defaultdict(dict)
for b in json.loads(out)["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    name, count = b["run_name"].split("/")[:2]
    times[int(count)][name] = b["cpu_time"]
worst = 0.0
for count in sorted(times):
    ours, hand = times[count]["BM_DrawSprite"], times[count]["BM_HandWrittenGL"]
    ratio = ours / hand
    worst = max(worst, ratio)
    print(f"{count:5d} sprites: drawSprite {ours:9.1f} us, hand-written {hand:9.1f} us, ratio {ratio:.3f}")
sys.exit(0 if worst <= 1.25 else 1)
