// The shell's timing values: written only by the frame loop (and by the end of playback),
// read everywhere. Simulation reads frameDelta; decorative animation reads timeSinceStart.
#pragma once
#include <cstdint>

enum TimeStepMode : uint32_t {
    Variable = 0,
    Record = 1,
    Playback = 2,
};

// The mode this program was built with (the KORVANTIDE_TIME_STEP_MODE build option).
extern const TimeStepMode buildTimeStepMode;

extern uint32_t timeStepMode;   // starts as buildTimeStepMode; tests may set it
extern double timeSinceStart;   // seconds since the loop's start instant
extern double frameDelta;       // the time step the current runFrame simulates
extern double aspectRatio;      // client width / client height

// The fixed step of Record and Playback, the double 0.016666666666666666.
inline constexpr double fixedStep = 1.0 / 60.0;
