// The loop's pacing: the spacing of passes for each mode and display, at most 60 passes per
// second in the recording mode on a fast display, no waiting on a slow one, and no burst of
// quick passes after a stall.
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

TEST(LoopPacing, PassPeriodForEachModeAndDisplay)
{
    struct Case {
        const char* what;
        TimeStepMode mode;
        double hz;
        bool presentWaits;
        int64_t period;
    } cases[] = {
        {"waiting display: the display paces", TimeStepMode::Playback, 60.0, true, 0},
        {"waiting display, variable steps", TimeStepMode::Variable, 144.0, true, 0},
        {"waiting 144 Hz display, recording: still 60 passes", TimeStepMode::Record, 144.0, true, recordPassNanoseconds},
        {"no wait, 60 Hz", TimeStepMode::Playback, 60.0, false, 16'666'667},
        {"no wait, 75 Hz", TimeStepMode::Variable, 75.0, false, 13'333'334},
        {"no wait, rate unknown: 60 Hz", TimeStepMode::Playback, 0.0, false, 16'666'667},
        {"no wait, absurd rate: 60 Hz", TimeStepMode::Playback, 100000.0, false, 16'666'667},
        {"no wait, 144 Hz, recording", TimeStepMode::Record, 144.0, false, recordPassNanoseconds},
        {"no wait, 30 Hz, recording: the display's slower pace", TimeStepMode::Record, 30.0, false, 33'333'334},
    };
    for (const Case& c : cases) EXPECT_EQ(passPeriod(c.mode, c.hz, c.presentWaits), c.period) << c.what;
}

// A loop whose present never waits (no swap interval): paced at a display of 60 Hz, a second
// holds 60 passes however quick the pass, where unpaced it would spin.
TEST(LoopPacing, AQuickLoopWithoutSwapWaitMakesSixtyPassesASecond)
{
    for (int64_t work : {int64_t(100'000), int64_t(5'000'000), int64_t(16'000'000)}) {
        PassPacer pacer{.period = passPeriod(TimeStepMode::Playback, 60.0, false)};
        int64_t now = 0;
        int passes = 0;
        while (now < 10 * second) {
            ++passes;
            now += work;
            now += paceNextPass(pacer, now);
        }
        EXPECT_GE(passes, 599) << work;
        EXPECT_LE(passes, 601) << work;
    }
}

} // namespace
