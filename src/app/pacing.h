// Pacing of the frame loop. Where presenting waits for the display's vertical blank, the
// display sets the loop's rate; where it cannot (no swap interval: Xvfb, some drivers and
// compositors), the loop would spin, presenting pictures with no new step between them, and
// waits instead until the next present is due at the display's refresh rate. The recording
// mode runs exactly one fixed step of 1/60 s per pass, so a display faster than 60 Hz would
// play the game faster than real time: there the loop also makes at most 60 passes per second,
// whatever the display's rate. The waits decide only when a pass begins; which steps it runs
// stays the time-step mode's rule.
#pragma once
#include <cstdint>

#include "base/timing.h"

// 1/60 s rounded up, so the pacing never allows more than 60 passes per second.
inline constexpr int64_t recordPassNanoseconds = 16'666'667;
// The rate assumed for a display that does not say its own.
inline constexpr double assumedRefreshRate = 60.0;

// The spacing of the loop's passes in nanoseconds, 0 for none: the refresh period of a display
// of `refreshHz` (assumedRefreshRate when 0 or implausible) unless presenting waits for the
// display itself, and in the recording mode never less than recordPassNanoseconds.
int64_t passPeriod(TimeStepMode mode, double refreshHz, bool presentWaits);

struct PassPacer {
    int64_t period = recordPassNanoseconds;
    int64_t nextPass = 0;  // earliest start of the next pass, on the loop's clock
    bool started = false;
};

// Called at the end of each pass with the clock's reading; returns how long to wait before the
// next pass may start (0 when it is already due). The due times are spaced one period apart,
// so a pass that ends a little late does not slow the average rate; a pass that ends more than
// a period late starts the spacing afresh instead of being caught up with a burst of passes.
int64_t paceNextPass(PassPacer& pacer, int64_t now);
