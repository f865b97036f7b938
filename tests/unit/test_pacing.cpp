// The recording mode's loop pacing: at most 60 passes per second on a fast display, no waiting
// on a slow one, and no burst of quick passes after a stall.
#include <gtest/gtest.h>

#include <cstdint>

#include "app/pacing.h"

namespace {

constexpr int64_t second = 1'000'000'000;

// A loop whose present returns at the display's next vertical blank (refresh `hz`) and which
// then sleeps as the pacer says; returns the passes begun in `seconds` of simulated time.
int passesOnDisplay(int hz, int seconds, int64_t work = 2'000'000)
{
    const int64_t blank = second / hz;
    PassPacer pacer;
    int64_t now = 0;
    int passes = 0;
    while (now < seconds * second) {
        ++passes;
        now += work;
        now = (now / blank + 1) * blank;  // present waits for the next blank
        now += paceNextPass(pacer, now);
    }
    return passes;
}

TEST(RecordPacing, AtMostSixtyPassesPerSecondOnAnyDisplay)
{
    struct Case {
        int hz;
        int low, high;  // passes in 10 s
    } cases[] = {
        {60, 599, 601},   // the display's own pace: the pacer never needs to wait
        {75, 599, 601},
        {144, 599, 601},  // 2.4 times too fast without pacing
        {240, 599, 601},
        {30, 300, 301},   // a slow display is not slowed further
    };
    for (const Case& c : cases) {
        const int passes = passesOnDisplay(c.hz, 10);
        EXPECT_GE(passes, c.low) << c.hz << " Hz";
        EXPECT_LE(passes, c.high) << c.hz << " Hz";
    }
}

TEST(RecordPacing, WaitsOnlyWhenEarlyAndDoesNotCatchUpAfterAStall)
{
    PassPacer pacer;
    EXPECT_EQ(paceNextPass(pacer, 0), 0);  // the first pass sets the rhythm
    EXPECT_EQ(paceNextPass(pacer, 5'000'000), recordPassNanoseconds - 5'000'000);
    // A little late: no wait, and the next due time keeps the rhythm.
    EXPECT_EQ(paceNextPass(pacer, 2 * recordPassNanoseconds + 1'000'000), 0);
    EXPECT_EQ(paceNextPass(pacer, 2 * recordPassNanoseconds + 2'000'000), recordPassNanoseconds - 2'000'000);
    // A stall of half a second: the passes after it are spaced a full period again.
    const int64_t afterStall = second;
    EXPECT_EQ(paceNextPass(pacer, afterStall), 0);
    EXPECT_EQ(paceNextPass(pacer, afterStall + 1'000'000), recordPassNanoseconds - 1'000'000);
}

} // namespace
