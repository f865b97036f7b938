// The one place where the build option KORVANTIDE_TIME_STEP_MODE becomes a value.
#include "app/timing.h"

#if defined(KORVANTIDE_TIME_STEP_MODE_Record)
const TimeStepMode buildTimeStepMode = Record;
#elif defined(KORVANTIDE_TIME_STEP_MODE_Variable)
const TimeStepMode buildTimeStepMode = Variable;
#else
const TimeStepMode buildTimeStepMode = Playback;
#endif

// Constant-initialised so that code running during static initialisation (the recording
// loader) already sees the build's mode.
uint32_t timeStepMode = buildTimeStepMode;
double timeSinceStart = 0.0;
double frameDelta = 0.0;
double aspectRatio = 1.0;
