// The recording mode's loop pacing.
#include "app/pacing.h"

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
