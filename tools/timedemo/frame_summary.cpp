// The timedemo's frame-time summary.
#include "frame_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Turns the instants of the presents into frame times in milliseconds, ranks those for the median
// and the high percentiles, and prints the finished record as text.
double nearestRank(std::vector<double>& values, double percent)
{
    // Also keeps the clamp below valid, whose upper bound would otherwise be 0, under its lower
    // bound of 1.
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    // The rank is ceil(p/100 * n); the small tolerance keeps 95 % of 20 at rank 19 where the
    // product comes out a hair above a whole number.
    const double exact = percent / 100.0 * double(values.size());
    size_t rank = size_t(std::ceil(exact - 1e-9));
    // 50 % of 5 values gives 2.5, so rank 3 and index 2; a rank of 0 would wrap the unsigned
    // index.
    rank = std::clamp<size_t>(rank, 1, values.size());
    return values[rank - 1];
}

FrameSummary summariseFrames(int64_t start, const std::vector<int64_t>& presents)
{
    FrameSummary summary;
    summary.frames = presents.size();
    if (presents.empty()) return summary;
    std::vector<double> frameMs;
    frameMs.reserve(presents.size());
    int64_t previous = start;
    for (int64_t at : presents) {
        frameMs.push_back(double(at - previous) / 1e6);
        previous = at;
    }
    summary.wallSeconds = double(presents.back() - start) / 1e9;
    // The first call leaves frameMs sorted, no longer in time order.
    summary.medianMs = nearestRank(frameMs, 50.0);
    summary.p95Ms = nearestRank(frameMs, 95.0);
    summary.p99Ms = nearestRank(frameMs, 99.0);
    // A last present at the start instant gives 0, not a division by zero.
    summary.fps = summary.wallSeconds > 0.0 ? double(summary.frames) / summary.wallSeconds : 0.0;
    return summary;
}

std::string formatSummary(const FrameSummary& s)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "frames: %llu\nwall_s: %.3f\nmedian_ms: %.3f\np95_ms: %.3f\np99_ms: %.3f\nfps: %.1f\n",
                  static_cast<unsigned long long>(s.frames), s.wallSeconds, s.medianMs, s.p95Ms, s.p99Ms, s.fps);
    return text;
}
