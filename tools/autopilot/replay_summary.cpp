// The shipped summary of a recording: made from a replay, written as JSON5, compared.
#include "replay_summary.h"

#include <cstdio>
#include <fstream>

#include "data/json_writer.h"
#include "world/world_digest.h"
#include "world/world_registry.h"
#include "world/world_stats.h"

// Replays a recording and condenses the game into one flat JSON object that can be stored and
// later checked against a fresh replay. The replay folds a digest of the world into a running hash
// at each callback, so the order of the steps counts too. The counters and the final digest come
// from the globals worldStats and worldRegistry, not from the replay passed in, so the summary
// must be built before another game or reset changes them.
SummarisedReplay replayForSummary(const Recording& frames, uint64_t limit)
{
    SummarisedReplay replay;
    Fnv1a steps;
    replay.result = playRecording(frames, limit, true, [&](uint64_t) { steps.u64(worldDigest(worldRegistry)); });
    replay.stepDigests = steps.value;
    return replay;
}

JsonValue replaySummary(const SummarisedReplay& replay)
{
    const PlayResult& result = replay.result;
    JsonValue summary = JsonObject;
    summary.member("steps") = int64_t(result.stepsRun);
    summary.member("end") = endLine(result);
    // A game that ended in any way but death gets -1, which keeps the member present and
    // comparable.
    summary.member("deathStep") = result.end == GameEnd::Died ? int64_t(result.endStep) : int64_t(-1);
    const WorldStats& s = worldStats;
    summary.member("arenasActivated") = s.arenasActivated;
    summary.member("arenasFinished") = s.arenasFinished;
    summary.member("zombiesSpawned") = s.zombiesSpawned;
    summary.member("zombiesKilled") = s.zombiesKilled;
    summary.member("playerHits") = s.playerHits;
    summary.member("weaponsPicked") = s.weaponsPicked;
    summary.member("weaponsDropped") = s.weaponsDropped;
    summary.member("weaponsBroken") = s.weaponsBroken;
    summary.member("projectilesThrown") = s.projectilesThrown;
    summary.member("projectilesHit") = s.projectilesHit;
    summary.member("digest") = digestHex(worldDigest(worldRegistry));
    summary.member("stepDigests") = digestHex(replay.stepDigests);
    return summary;
}

std::string summaryPathFor(const std::string& recordingPath)
{
    const std::string suffix = ".json5";
    // The length check comes first because the subtraction is unsigned and would wrap for a name
    // shorter than six characters. "run.json" does not match and becomes "run.json_summary.json5".
    const bool json5 = recordingPath.size() >= suffix.size() &&
                       recordingPath.compare(recordingPath.size() - suffix.size(), suffix.size(), suffix) == 0;
    const std::string stem = json5 ? recordingPath.substr(0, recordingPath.size() - suffix.size()) : recordingPath;
    return stem + "_summary.json5";
}

bool writeReplaySummary(const std::string& path, const JsonValue& summary)
{
    const std::string text =
        "// What the recording beside this file plays when replayed: written by korvantide-autopilot with the\n"
        "// recording, compared with a fresh replay by the test suite. Make both again together (see the\n"
        "// README) whenever the rules or the level change.\n" +
        jsonText(summary, "  ") + "\n";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
    out.flush();
    // A failed open, write or flush all leave the stream in a failed state, so this one test after
    // the flush covers them.
    if (!out) {
        std::fprintf(stderr, "korvantide-autopilot: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

std::vector<std::string> summaryDifferences(const JsonValue& expected, const JsonValue& replayed)
{
    std::vector<std::string> differences;
    // Walks only the expected members, so one found only in the replay is not reported.
    for (const auto& [name, value] : expected.members) {
        const JsonValue* got = replayed.find(name);
        std::string want, have = "nothing";
        writeJson(value, want, "", 0);
        if (got) {
            have.clear();
            writeJson(*got, have, "", 0);
        }
        // The values themselves decide; the texts serve only the message, where a missing member
        // reads "replayed nothing".
        if (!got || !(*got == value)) differences.push_back(name + ": expected " + want + ", replayed " + have);
    }
    return differences;
}
