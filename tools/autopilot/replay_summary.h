// The summary that a recording is shipped with: what its headless replay gives (the steps
// run, the step of the death, the arenas, zombies, weapons and throws, the digest of the world
// after the last step, and one digest of the digests of every step, so that a game that comes
// out the same in the end by another way shows too). The autopilot writes it beside the recording it makes, and the
// replay test compares a new replay with it, so a change of the rules or the level that makes
// the recording play another game shows at once.
#pragma once
#include <string>
#include <vector>

#include "data/json_value.h"
#include "headless_game.h"

// A replay of a started game as playback runs it (playRecording, ending with the recording),
// with the digest of every step folded into one.
struct SummarisedReplay {
    PlayResult result;
    uint64_t stepDigests = 0;
};
SummarisedReplay replayForSummary(const Recording& frames, uint64_t limit);

// The summary of the game just replayed (the world as it ended).
JsonValue replaySummary(const SummarisedReplay& replay);

// "DIR/NAME_summary.json5" for "DIR/NAME.json5" (and NAME_summary.json5 beside any other name).
std::string summaryPathFor(const std::string& recordingPath);

// Writes the summary as JSON5 with a heading comment; false, with a line on stderr, on failure.
bool writeReplaySummary(const std::string& path, const JsonValue& summary);

// One line per member of `expected` that `replayed` lacks or gives another value ("" when all
// agree), e.g. "deathStep: expected 8122, replayed 8311".
std::vector<std::string> summaryDifferences(const JsonValue& expected, const JsonValue& replayed);
