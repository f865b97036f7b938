// The search for a game worth recording. It goes wave by wave: every try plays from the first
// step with the styles chosen so far and a new seeded style for the wave at hand; the tries
// that beat the wave with the most hearts left are kept, and the next wave is searched from
// them. For the last wave the tries must meet every goal (autopilot_game.h). When no try
// beats a wave, the search goes back one wave and tries new styles there. The outcome depends
// only on the seed and the level, never on the number of jobs: tries run in batches and are
// judged in their order (only a search stopped by its time limit ends where the clock says).
//
// Tries run in parallel: the simulation keeps its state in the process (the world registry,
// the random state, the keys), so each job is a thread that hands its tries to a worker
// process of its own, a copy of this program started with --worker.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "autopilot_game.h"

struct SearchOptions {
    uint64_t seed = 1;
    int tries = 48;       // tries per wave in each round
    int keep = 4;         // games kept after each wave to search the next one from
    int rounds = 12;      // rounds at a wave before going back one
    int finalRounds = 3;  // rounds at the last wave that find games, to choose the best
    double seconds = 110; // the search stops after this long with the closest game found
    int jobs = 1;         // 1: every try in this process
    GameLimits limits;
    std::vector<std::string> workerCommand;  // the program and arguments of a worker
};

// When no game meets every goal, plan and outcome are those of the whole game played that
// missed the fewest (found stays false).
struct SearchResult {
    bool found = false;
    TryPlan plan;
    TryOutcome outcome;
    int tries = 0;
};

// Searches; progress lines go to `progress`. The tables must be loaded.
SearchResult searchGame(const SearchOptions& options, FILE* progress);

// A worker: reads tries from stdin ("STOP SEED SEED...", one a line), plays each and writes
// its encoded outcome to stdout, until stdin ends. Returns the exit status.
int runWorker(const GameLimits& limits);
