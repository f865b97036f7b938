// The shell's timing values: written only by the frame loop (and by the end of playback),
// read everywhere. Simulation reads frameDelta; decorative animation reads timeSinceStart.
#pragma once
#include <cstdint>

// How the loop turns passing time into steps (the build option names the mode the program is
// built with). The numbers are fixed.
enum class TimeStepMode : uint32_t {
    Variable = 0,  // one step per pass, as long as the pass took
    Record = 1,    // one fixed step per pass; the game screen's key changes are recorded
    Playback = 2,  // fixed steps caught up to the clock; the game screen replays the recording
};

// The mode this program was built with (the KORVANTIDE_TIME_STEP_MODE build option).
extern const TimeStepMode buildTimeStepMode;

// Starts as buildTimeStepMode; the end of playback switches it to Variable, and tests set it.
// A value outside the three behaves as Variable.
extern TimeStepMode timeStepMode;
extern double timeSinceStart;  // seconds since the loop's start instant
extern double frameDelta;      // the time step the current step simulates
extern double aspectRatio;     // client width / client height

// The fixed step of Record and Playback, the double 0.016666666666666666.
inline constexpr double fixedStep = 1.0 / 60.0;
