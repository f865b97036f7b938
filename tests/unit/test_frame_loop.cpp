// The loop's stepping in each time-step mode.
#include "app/shell.h"
#include "base/timing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
int steps = 0;
std::vector<double> deltas;
void countStep()
{
    ++steps;
    deltas.push_back(frameDelta);
}
void endPlaybackOnFirstStep()
{
    countStep();
    timeStepMode = TimeStepMode::Variable;  // what the end of playback does inside runFrame
}
} // namespace

TEST(FrameLoop, PlaybackAccumulator)
{
    const double step = fixedStep;
    struct Case {
        const char* name;
        double lastTime, carry, now;
        int steps;
        double carryAfter;
    } cases[] = {
        // 5.5 steps due: 3 run, half a step carried, the other 2 steps dropped.
        {"five and a half steps", 0.0, 0.0, 5.5 * step, 3, 0.5 * step},
        {"less than one step", 1.0, 0.0, 1.0 + 0.4 * step, 0, 0.4 * step},
        {"carry completes a step", 1.0, 0.6 * step, 1.0 + 0.6 * step, 1, 0.2 * step},
        {"exactly two steps", 0.0, 0.0, 2 * step, 2, 0.0},
    };
    for (const Case& c : cases) {
        timeStepMode = TimeStepMode::Playback;
        LoopClock clock;
        clock.lastTime = c.lastTime;
        clock.carry = c.carry;
        timeSinceStart = c.now;
        steps = 0;
        EXPECT_EQ(runTimeSteps(clock, countStep), c.steps) << c.name;
        EXPECT_EQ(steps, c.steps) << c.name;
        EXPECT_NEAR(clock.carry, c.carryAfter, 1e-12) << c.name;
        EXPECT_EQ(clock.lastTime, c.now) << c.name;
        EXPECT_EQ(frameDelta, step) << c.name;
    }
}

TEST(FrameLoop, PlaybackEndingInsideAPassKeepsItsStepsThenMeasures)
{
    timeStepMode = TimeStepMode::Playback;
    LoopClock clock;
    timeSinceStart = 4 * fixedStep;
    steps = 0;
    deltas.clear();
    EXPECT_EQ(runTimeSteps(clock, endPlaybackOnFirstStep), 3);
    for (double d : deltas) EXPECT_EQ(d, fixedStep);
    // The next pass measures from that pass's lastTime.
    timeSinceStart = 4 * fixedStep + 0.031;
    deltas.clear();
    EXPECT_EQ(runTimeSteps(clock, countStep), 1);
    EXPECT_DOUBLE_EQ(deltas.at(0), 0.031);
    timeStepMode = buildTimeStepMode;
}

TEST(FrameLoop, RecordAndVariableRunOneStep)
{
    LoopClock clock;
    clock.lastTime = 2.0;
    timeSinceStart = 2.5;  // half a second late: Record still simulates one fixed step
    timeStepMode = TimeStepMode::Record;
    deltas.clear();
    EXPECT_EQ(runTimeSteps(clock, countStep), 1);
    EXPECT_EQ(deltas.at(0), fixedStep);
    EXPECT_EQ(clock.lastTime, 2.0);
    timeStepMode = TimeStepMode(7);  // any other value behaves as Variable
    deltas.clear();
    EXPECT_EQ(runTimeSteps(clock, countStep), 1);
    EXPECT_DOUBLE_EQ(deltas.at(0), 0.5);
    EXPECT_EQ(clock.lastTime, 2.5);
    timeStepMode = buildTimeStepMode;
}
