#!/usr/bin/env python3
"""Runs bench_sprites (path as the first argument; further arguments go to it) and prints, per
sprite count, the whole-frame time (clear to glFinish, wall clock) of drawSprite and of the lean
hand-written GL loop, measured side by side, and their ratio (median of 5 runs; target at most
1.25, else exit status 1)."""
import json, subprocess, sys

binary, extra = sys.argv[1], sys.argv[2:]
out = subprocess.run([binary, "--benchmark_filter=BM_SideBySide", "--benchmark_format=json",
                      "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true", *extra],
                     check=True, capture_output=True, text=True).stdout
worst = 0.0
for b in json.loads(out)["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    count = int(b["run_name"].split("/")[1])
    ratio = b["ratio"]
    worst = max(worst, ratio)
    print(f"{count:5d} sprites/frame: drawSprite {b['drawSprite_us']:9.1f} us, "
          f"hand-written {b['handWritten_us']:9.1f} us, ratio {ratio:.3f}")
sys.exit(0 if worst <= 1.25 else 1)
