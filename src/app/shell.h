// The shell: start-up, the frame loop with its time-step modes, runFrame and shutdown.
#pragma once
#include <cstdint>
#include <string>

// Runs the whole program with the installed platform and returns its exit status: 0 for the
// loop's ends, 1 when start-up cannot open the display. The end through the credits leaves
// by platform.endNow(0) instead of returning.
int runProgram();

// Opens the display and sets up everything the screens draw with, in the game's order: the
// image files are read beside the display's opening, then the renderer, the images and
// letters, the clear colour and the screens. The window keeps the game's fixed aspect ratio.
// Returns false with the reason in `error` when the display cannot be opened; the image
// reading is joined before it returns either way. The game, the timedemo and the tour all
// start this way, so they draw the same pictures.
bool openDisplayAndScreens(std::string& error);

// One step of the whole program: keyboard or playback, clear, the current screen's update
// and draw, key ageing, the music feed. Called only by the loop (and by tests).
void runFrame();

// The loop's timing state for one run.
struct LoopClock {
    int64_t startInstant = 0;  // nanoseconds, taken just before the loop begins
    double lastTime = 0.0;     // timeSinceStart of the previous pass
    double carry = 0.0;        // time below one step carried over (Playback)
};

// Runs the steps of one pass for the current timeStepMode at the pass's timeSinceStart:
// Variable one measured step, Record one fixed step, Playback 0 to 3 fixed steps by the
// accumulator. `step` is runFrame in the program. Returns the number of steps run.
int runTimeSteps(LoopClock& clock, void (*step)());

// What the loop has done so far, for measuring its pacing from outside: the pictures
// presented, the steps run, and the presents that followed at least one new step (each shows
// the last of those steps; the others' pictures are never seen).
struct LoopCounts {
    uint64_t presents = 0;
    uint64_t steps = 0;
    uint64_t presentsOfNewSteps = 0;
};
extern LoopCounts loopCounts;
