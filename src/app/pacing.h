// Pacing of the frame loop in the recording mode. That mode runs exactly one fixed step of
// 1/60 s per loop pass, so a display faster than 60 Hz would play the game faster than real
// time; the loop therefore waits, when it is early, so that it makes at most 60 passes per
// second whatever the display's rate.
#pragma once
#include <cstdint>

// 1/60 s rounded up, so the pacing never allows more than 60 passes per second.
inline constexpr int64_t recordPassNanoseconds = 16'666'667;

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
