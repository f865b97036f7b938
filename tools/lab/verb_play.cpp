// korvantide-lab play RECORDING [SCENE [RECIPES PREFABS]] [--steps N] [--dump STEP]... [--trace]:
// runs a recorded game without a window, through the same world step as the game screen
// (tools/headless), and prints what happened. The level is assembled as the game assembles it (by default from the
// data folder's scene, recipes and prefabs; images only as far as their DDS headers, so sprite
// sizes come out as in the game), at the 16:9 aspect ratio every game runs at and with the
// fixed step of 1/60 s. The recording's key changes are applied step for step as playback
// applies them, and the keys age after every step. Step numbers are the recording's frame
// numbers, from 0.
//
// Without --steps it stops where the replayed game stops: after the step in which the player's
// health falls below 0, or in the step that applies the last recorded frame, which runs no
// update. With --steps N it runs steps 0 to N-1 whatever the recording holds, stopping early
// only at the player's death.
//
// --trace prints after every step's commit `step N DIGEST` (the 64-bit FNV-1a digest of the
// simulation state, 16 hex digits); --dump STEP prints after that step's commit (and after its
// trace line) `dump STEP` and one line per live object in update order, its saved properties
// as the scene verb prints them. The closing summary follows.
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/recording.h"
#include "data/json_writer.h"
#include "headless_assets.h"
#include "headless_game.h"
#include "lab.h"
#include "world/world_digest.h"
#include "world/world_registry.h"

namespace {

// Without --steps a recording whose frame numbers stop increasing never ends, and a level
// without enemies never kills its player: the run then ends here (about 4.6 hours of game).
constexpr uint64_t unboundedRunLimit = 1'000'000;

struct PlayOptions {
    const char* recording = nullptr;
    const char* scene = nullptr;
    const char* recipes = nullptr;
    const char* prefabs = nullptr;
    bool stepsGiven = false;
    uint64_t steps = 0;
    std::set<uint64_t> dumps;
    bool trace = false;
};

bool parseCount(const char* text, uint64_t& out)
{
    if (!text || !*text || *text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    out = value;
    return true;
}

void printUsage()
{
    std::fprintf(stderr, "usage: korvantide-lab play RECORDING [SCENE [RECIPES PREFABS]] [--steps N] "
                         "[--dump STEP]... [--trace]\n");
}

// False (after a message) for anything but the documented form.
bool parseOptions(std::span<char*> args, PlayOptions& options)
{
    std::vector<const char*> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const char* arg = args[i];
        if (!std::strcmp(arg, "--trace")) {
            options.trace = true;
        } else if (!std::strcmp(arg, "--steps") || !std::strcmp(arg, "--dump")) {
            uint64_t value = 0;
            if (i + 1 >= args.size() || !parseCount(args[i + 1], value)) {
                std::fprintf(stderr, "korvantide-lab play: %s needs a step count or number (0 or more)\n", arg);
                return false;
            }
            ++i;
            if (arg[2] == 's') {
                options.stepsGiven = true;
                options.steps = value;
            } else {
                options.dumps.insert(value);
            }
        } else if (arg[0] == '-' && arg[1] == '-') {
            std::fprintf(stderr, "korvantide-lab play: unknown option %s\n", arg);
            return false;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 1 && positional.size() != 2 && positional.size() != 4) return false;
    options.recording = positional[0];
    if (positional.size() >= 2) options.scene = positional[1];
    if (positional.size() == 4) {
        options.recipes = positional[2];
        options.prefabs = positional[3];
    }
    return true;
}

void printDump(uint64_t step)
{
    std::string text = "dump " + std::to_string(step) + "\n";
    forEachObject(worldRegistry, [&](const Object& object) {
        writeJson(object.save(), text, "", 0);
        text += '\n';
    });
    std::fwrite(text.data(), 1, text.size(), stdout);
}

int runPlay(std::span<char*> args)
{
    PlayOptions options;
    if (!parseOptions(args, options)) {
        printUsage();
        return 2;
    }
    Recording frames;
    if (!readRecordingFile("korvantide-lab play", options.recording, frames)) return 1;

    loadHeadlessAssets("korvantide-lab play");
    if (options.recipes && !replaceRecipesAndPrefabs("korvantide-lab play", options.recipes, options.prefabs))
        return 1;
    if (!startHeadlessGame("korvantide-lab play", options.scene)) return 1;

    const uint64_t limit = options.stepsGiven ? options.steps : unboundedRunLimit;
    std::string line;
    const PlayResult result = playRecording(frames, limit, !options.stepsGiven, [&](uint64_t step) {
        if (options.trace) {
            line = "step " + std::to_string(step) + " " + digestHex(worldDigest(worldRegistry)) + "\n";
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
        if (options.dumps.count(step)) printDump(step);
    });
    if (!options.stepsGiven && result.end == GameEnd::StepLimit)
        std::fprintf(stderr,
                     "korvantide-lab play: stopped after %" PRIu64 " steps: neither the recording nor the "
                     "player's death ended the game (give --steps to run longer)\n",
                     limit);
    const std::string summary = gameSummary(result);
    std::fwrite(summary.data(), 1, summary.size(), stdout);
    std::fflush(stdout);
    clearWorld(worldRegistry);
    return 0;
}

LabVerb playVerb{"play", "RECORDING [SCENE ...]",
                 "run a recorded game headless; --steps N, --dump STEP, --trace", runPlay};

} // namespace
