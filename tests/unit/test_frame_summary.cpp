// The timedemo's summary: nearest-rank percentiles, frame times from the presents, and the
// printed lines.
#include <gtest/gtest.h>

#include <vector>

#include "frame_summary.h"

namespace {

TEST(FrameSummary, NearestRankPercentiles)
{
    struct Case {
        std::vector<double> values;
        double percent;
        double expected;
    } cases[] = {
        {{}, 50, 0},
        {{7}, 50, 7},
        {{7}, 99, 7},
        {{4, 1, 3, 2}, 50, 2},   // rank ceil(2) = 2, not the mean of the middle two
        {{4, 1, 3, 2}, 51, 3},
        {{5, 1, 4, 2, 3}, 50, 3},
        // 20 values: 95 % is rank 19 exactly, 99 % rank 20.
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 95, 19},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 99, 20},
        {{3, 3, 1}, 100, 3},
    };
    for (Case& c : cases) EXPECT_EQ(nearestRank(c.values, c.percent), c.expected) << c.percent;
}

TEST(FrameSummary, FrameTimesRunFromPresentToPresent)
{
    // Started at 1 s; ten frames of 10 ms, then one of 100 ms.
    std::vector<int64_t> presents;
    int64_t at = 1'000'000'000;
    for (int i = 0; i < 10; ++i) presents.push_back(at += 10'000'000);
    presents.push_back(at += 100'000'000);
    const FrameSummary s = summariseFrames(1'000'000'000, presents);
    EXPECT_EQ(s.frames, 11u);
    EXPECT_DOUBLE_EQ(s.wallSeconds, 0.2);
    EXPECT_DOUBLE_EQ(s.medianMs, 10.0);
    EXPECT_DOUBLE_EQ(s.p95Ms, 100.0);  // rank ceil(10.45) = 11
    EXPECT_DOUBLE_EQ(s.p99Ms, 100.0);
    EXPECT_DOUBLE_EQ(s.fps, 55.0);

    EXPECT_EQ(formatSummary(s), "frames: 11\nwall_s: 0.200\nmedian_ms: 10.000\np95_ms: 100.000\np99_ms: 100.000\nfps: 55.0\n");
    EXPECT_EQ(summariseFrames(0, {}).fps, 0.0);
}

} // namespace
