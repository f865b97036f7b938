// One game played by the autopilot, headless and from the first step, with a style per stage
// (stage k lasts while k waves are beaten), and what a viewer would see of it: the counts the
// recorded game is judged by (see goals below).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/recording.h"

// Stage k plays with the style of stageSeeds[k] (the last one for later stages). The search
// goes wave by wave up to maxStages; the waves after those play as one last stage.
inline constexpr int maxStages = 16;

struct TryPlan {
    std::vector<uint64_t> stageSeeds;
};

struct TryOutcome {
    bool died = false;
    int64_t stepsRun = 0;
    int64_t deathStep = -1;
    int32_t health = 0;
    int arenasInLevel = 0;
    // What the level offers: a goal about a thing the level lacks is left out.
    bool levelHasSign = false;
    bool levelHasFlamingo = false;
    bool levelHasPineapple = false;
    int arenasActivated = 0;
    int arenasFinished = 0;
    bool diedInLastArena = false;     // the one arena left running was the last along the beach
    bool scriptedWavesBeaten = false; // every arena with a wave script finished
    bool signTipped = false;          // the resort sign stood in the level and tipped over
    int flamingoKills = 0;            // zombies that fell to a swing
    int playerHits = 0;
    int zombiesKilled = 0;
    int pineappleThrows = 0;          // of the pineapple thrown most, used up or not
    int pineappleHits = 0;            // the hits of those throws
    bool pineappleUsedUp = false;     // a pineapple was thrown until it was gone
    int64_t stageEnd[maxStages] = {}; // the step in which each wave was beaten (0 while not)
};

// The level played and what its recorded game must hold.
struct GameLimits {
    const char* scene = nullptr;  // the level file; the data folder's scene.json5 when null
    int64_t earliestDeath = 5400;
    int64_t latestDeath = 10800;
    int minFlamingoKills = 3;
    int pineappleThrows = 5;
    int minPineappleHits = 3;
};

// Plays the level from its first step. Stops at the player's death, at limits.latestDeath + 1
// steps, or, with stopAfterStage >= 0, in the step in which wave stopAfterStage + 1 is beaten.
// With `keys` given, the key changes are recorded (the death frame is not added).
// The game is set up with startHeadlessGame, so the tables must be loaded.
TryOutcome playTry(const TryPlan& plan, int stopAfterStage, const GameLimits& limits, Recording* keys = nullptr);

// The goals of the recorded game not met by the outcome, one phrase each; empty when all are.
std::vector<std::string> unmetGoals(const TryOutcome& outcome, const GameLimits& limits);

// The goals the level itself rules out (no sign, no flamingo, no pineapple), one phrase each.
std::vector<std::string> goalsLeftOut(const TryOutcome& outcome);

// A line for progress reports: waves beaten, health, steps, pineapple and flamingo counts.
std::string describe(const TryOutcome& outcome);

// The outcome as one line of numbers and back, for worker processes.
std::string encodeOutcome(const TryOutcome& outcome);
bool decodeOutcome(const std::string& text, TryOutcome& outcome);
