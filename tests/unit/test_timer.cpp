// Timer: the countdown used by screens and world objects.
#include "base/timer.h"

#include <gtest/gtest.h>

TEST(Timer, IdleUntilStartedAndStopsAtDuration)
{
    Timer timer(8.0);
    timer.tick(1.0);
    EXPECT_FALSE(timer.running);
    EXPECT_EQ(timer.elapsed, 0.0);
    timer.start();
    int ticks = 0;
    while (timer.running) {
        timer.tick(1.0 / 60.0);
        ++ticks;
    }
    // 480 additions of 1/60 stay just below 8.0, so the timer stops in the 481st tick.
    EXPECT_EQ(ticks, 481);
    EXPECT_EQ(timer.elapsed, 0.0);
}
