// The headless game: level assembly, the recording reader, the playback loop and its summary.
#include "headless_game.h"

#include <cstdio>
#include <vector>

#include "app/keyboard.h"
#include "base/random.h"
#include "base/timing.h"
#include "data/json5_reader.h"
#include "data/json_writer.h"
#include "world/scene.h"
#include "world/walkers.h"
#include "world/world_registry.h"
#include "world/world_stats.h"
#include "world/world_step.h"

namespace {

// Reads the level into the world registry, as the game screen's enter does.
bool assembleLevel(const char* program, const char* scenePath)
{
    // A null scenePath means the default level, looked up in the working directory.
    const char* path = scenePath ? scenePath : "scene.json5";
    std::string bytes;
    if (!readFileBytes(path, bytes)) {
        std::fprintf(stderr, "%s: cannot read %s\n", program, path);
        return false;
    }
    JsonReader reader;
    JsonValue level = parseJsonText(bytes, &reader);
    if (reader.code != JsonError::None)
        std::fprintf(stderr, "%s: %s: %s (the level keeps what was read before)\n", program, path,
                     reader.message.c_str());
    std::vector<SkippedEntry> skipped;
    assembleEntries(level, worldRegistry, &skipped);
    for (const SkippedEntry& entry : skipped)
        std::fprintf(stderr, "%s: %s: %s skipped: %s\n", program, path, entry.where.c_str(), entry.why.c_str());
    // Done before returning, so the check for essentials and the first step come after the commit.
    commitPending(worldRegistry);
    return true;
}

// A number as writeJson writes it.
std::string number(const JsonValue& value)
{
    std::string text;
    writeJson(value, text, "", 0);
    return text;
}

std::string count(int64_t value) { return number(JsonValue(value)); }

} // namespace

// False only when the file cannot be read, and then frames is left alone. Malformed text still
// returns true, with whatever frames could be built from it.
bool readRecordingFile(const char* program, const char* path, Recording& frames)
{
    std::string bytes;
    if (!readFileBytes(path, bytes)) {
        std::fprintf(stderr, "%s: cannot read %s\n", program, path);
        return false;
    }
    JsonReader reader;
    JsonValue root = parseJsonText(bytes, &reader);
    // The game replays whatever the reader built; so does this run, but it says so.
    if (reader.code != JsonError::None)
        std::fprintf(stderr, "%s: %s: %s (the recording keeps what was read before)\n", program, path,
                     reader.message.c_str());
    frames = recordingFromJson(root);
    return true;
}

// Resets the state that the simulation keeps in the process, so a second game in the same process
// does not inherit keys, counters or objects from the first. The old world is cleared before the
// level is read into the same registry. Missing essentials are only reported; false means that the
// level file could not be read.
bool startHeadlessGame(const char* program, const char* scenePath)
{
    // The values every game step sees in the recording and playback builds.
    aspectRatio = 16.0 / 9.0;
    frameDelta = fixedStep;
    timeStepMode = TimeStepMode::Playback;
    keyStates.clear();
    resetWorldStats();
    // Set before the level is assembled, so random numbers drawn from here on start from the same
    // state in every run.
    randomState = 0;
    clearWorld(worldRegistry);
    if (!assembleLevel(program, scenePath)) return false;
    const std::string missing = missingEssentials(worldRegistry);
    if (!missing.empty()) std::fprintf(stderr, "%s: %s\n", program, missing.c_str());
    return true;
}

// Merges the changes: keys the frame does not list keep the state they had.
void applyKeyChanges(const RecordedFrame& frame)
{
    for (const auto& [key, state] : frame.newKeyStates) keyStates[key] = state;
}

// Keys age after the world has stepped, so the step sees a change just applied before it has aged.
void runGameStep()
{
    stepWorld(worldRegistry);
    ageKeyStates();
}

// Expects a world prepared by startHeadlessGame. Steps count from 0 and limit is exclusive. Frames
// must be in strictly ascending order of their numbers, since the cursor waits for an exact match
// and a frame whose step has passed would hold back all those after it.
PlayResult playRecording(const Recording& frames, uint64_t limit, bool endWithRecording,
                         const std::function<void(uint64_t step)>& afterStep)
{
    PlayResult result;
    size_t cursor = 0;
    uint64_t step = 0;
    for (; step < limit; ++step) {
        // The playback step: the frame recorded for this step number, if it is the next one.
        if (cursor < frames.size() && frames[cursor].frame == step) {
            applyKeyChanges(frames[cursor]);
            ++cursor;
        }
        // Playback ends in the step that applies the last frame; the game screen is not
        // updated in it.
        if (endWithRecording && cursor == frames.size()) {
            // With the last frame at step 100 the game has been stepped 100 times, 0 to 99, yet
            // stepsRun becomes 101 because this step counts too. An empty recording ends here at
            // step 0.
            result.end = GameEnd::PlaybackEnded;
            result.endStep = step;
            ++step;
            break;
        }
        runGameStep();
        // The callback runs before the death check, so it also sees the step in which the player
        // dies, but not the step that ends playback.
        if (afterStep) afterStep(step);
        if (playerHasDied(worldRegistry)) {
            // The break skips the loop's own increment, hence the extra one here: a death at step
            // 7 gives stepsRun 8.
            result.end = GameEnd::Died;
            result.endStep = step;
            ++step;
            break;
        }
    }
    result.stepsRun = step;
    return result;
}

std::string endLine(const PlayResult& result)
{
    switch (result.end) {
    case GameEnd::Died: return "end: died at step " + std::to_string(result.endStep);
    case GameEnd::PlaybackEnded: return "end: playback ended at step " + std::to_string(result.endStep);
    // Carries no step number of its own and falls through to the line after the switch.
    case GameEnd::StepLimit: break;
    }
    return "end: step limit";
}

// Only the step count and the ending come from result; the rest is read from the live registry and
// counters, so call this before the next startHeadlessGame resets them.
std::string gameSummary(const PlayResult& result)
{
    std::string text = "steps: " + std::to_string(result.stepsRun) + "\n";
    if (const Player* player = firstOf<Player>(worldRegistry)) {
        text += "player: health " + count(player->health) + " position " + number(JsonValue(player->position.x)) +
                " " + number(JsonValue(player->position.y)) + "\n";
    } else {
        text += "player: none\n";
    }
    const WorldStats& s = worldStats;
    text += "player hits: " + count(s.playerHits) + "\n";
    text += "arenas: activated " + count(s.arenasActivated) + " finished " + count(s.arenasFinished) + "\n";
    text += "zombies: spawned " + count(s.zombiesSpawned) + " killed " + count(s.zombiesKilled) + "\n";
    text += "weapons: picked " + count(s.weaponsPicked) + " dropped " + count(s.weaponsDropped) + " broken " +
            count(s.weaponsBroken) + "\n";
    text += "projectiles: thrown " + count(s.projectilesThrown) + " hit " + count(s.projectilesHit) + "\n";
    text += endLine(result) + "\n";
    return text;
}
