// The frame loop's pacing: the spacing of passes and the wait before each.
#include "app/pacing.h"

#include <algorithm>
#include <cmath>

int64_t passPeriod(TimeStepMode mode, double refreshHz, bool presentWaits)
{
    const bool record = mode == TimeStepMode::Record;
    if (presentWaits && !record) return 0;
    // Rates outside what any display runs at come from a confused driver, not the display.
    const double hz = std::isfinite(refreshHz) && refreshHz >= 20.0 && refreshHz <= 1000.0 ? refreshHz
                                                                                           : assumedRefreshRate;
    const int64_t display = presentWaits ? 0 : int64_t(std::ceil(1e9 / hz));
    return record ? std::max(display, recordPassNanoseconds) : display;
}

int64_t paceNextPass(PassPacer& pacer, int64_t now)
{
    if (!pacer.started) {
        pacer.started = true;
        pacer.nextPass = now + pacer.period;
        return 0;
    }
    const int64_t wait = pacer.nextPass - now;
    if (wait > 0) {
        pacer.nextPass += pacer.period;
        return wait;
    }
    pacer.nextPass = (now - pacer.nextPass > pacer.period) ? now + pacer.period : pacer.nextPass + pacer.period;
    return 0;
}
