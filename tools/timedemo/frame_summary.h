// The timedemo's figures: frame times from the instants of the presents, nearest-rank
// percentiles, and the lines the program prints.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct FrameSummary {
    uint64_t frames = 0;
    double wallSeconds = 0.0;  // from the start to the last present
    double medianMs = 0.0;
    double p95Ms = 0.0;
    double p99Ms = 0.0;
    double fps = 0.0;          // frames / wallSeconds; 0 without time
};

// The nearest-rank percentile `percent` (0 < percent <= 100) of `values`, which it sorts: the
// smallest value with at least that share of the values at or below it. 0 for no values.
double nearestRank(std::vector<double>& values, double percent);

// The summary of a run that began at `start` and presented at each of `presents` (steady
// nanoseconds, in order): a frame's time runs from the present before it (or the start) to its
// own.
FrameSummary summariseFrames(int64_t start, const std::vector<int64_t>& presents);

// The six lines "frames: N", "wall_s: S", "median_ms: M", "p95_ms: P", "p99_ms: Q", "fps: F".
std::string formatSummary(const FrameSummary& summary);
