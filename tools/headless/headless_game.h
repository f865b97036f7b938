// A game played without a window, through the same world step as the game screen: the level
// is assembled as the game assembles it (images only as far as their DDS headers, see
// headless_assets.h), at the 16:9 aspect ratio every game runs at and with the fixed step of
// 1/60 s, and key changes are applied step for step as playback applies them, the keys ageing
// after every step. Step numbers are the recording's frame numbers, from 0. The world is the
// process's own (worldRegistry and the other globals of the simulation), so one process plays
// one game at a time.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "app/recording.h"

// Reads a recording file as playback reads it. False, with a line on stderr, when the file
// cannot be read; a parse error is reported on stderr and the frames read before it are kept,
// as the game keeps them.
bool readRecordingFile(const char* program, const char* path, Recording& frames);

// Starts a new game: the step values of the recording and playback builds, no key down, the
// counters reset, the shared random state at 0 (as in a fresh process), the world emptied and
// the level assembled from scenePath (the data folder's "scene.json5" when null). Skipped
// entries and a missing player or camera are reported on stderr, one line each. False when the
// level file cannot be read.
bool startHeadlessGame(const char* program, const char* scenePath = nullptr);

// Applies a recorded frame's key changes to the key table, as the playback step does.
void applyKeyChanges(const RecordedFrame& frame);

// One game step: the world step, then the keys age.
void runGameStep();

enum class GameEnd { Died, PlaybackEnded, StepLimit };

struct PlayResult {
    uint64_t stepsRun = 0;  // a death in step D gives D + 1; the step that ends playback counts
    GameEnd end = GameEnd::StepLimit;
    uint64_t endStep = 0;   // the step of the death or of the end of playback
};

// Plays a started game from step 0. Stops after the step in which the player's health falls
// below 0, after `limit` steps, and, when endWithRecording, in the step that applies the last
// recorded frame, which runs no update (as playback stops). Without endWithRecording the keys
// keep their last states (aged) after the recording's end. afterStep(step) runs after each
// step's commit and key ageing, before the death check; not for the step that ends playback.
PlayResult playRecording(const Recording& frames, uint64_t limit, bool endWithRecording,
                         const std::function<void(uint64_t step)>& afterStep = {});

// The closing summary, one line each: steps, player, player hits, arenas, zombies, weapons,
// projectiles and the end, numbers as writeJson writes them (see korvantide-lab play).
std::string gameSummary(const PlayResult& result);

// The last of those lines without its newline: "end: died at step D" and so on.
std::string endLine(const PlayResult& result);
