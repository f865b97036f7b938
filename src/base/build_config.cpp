// The one place where the build option KORVANTIDE_TIME_STEP_MODE becomes a value, and the
// storage of the timing values.
#include "base/timing.h"

#if defined(KORVANTIDE_TIME_STEP_MODE_Record)
const TimeStepMode buildTimeStepMode = TimeStepMode::Record;
#elif defined(KORVANTIDE_TIME_STEP_MODE_Variable)
const TimeStepMode buildTimeStepMode = TimeStepMode::Variable;
#else
const TimeStepMode buildTimeStepMode = TimeStepMode::Playback;
#endif

// Constant-initialised so that code running during static initialisation (the recording
// loader) already sees the build's mode.
TimeStepMode timeStepMode = buildTimeStepMode;
double timeSinceStart = 0.0;
double frameDelta = 0.0;
double aspectRatio = 1.0;
