// korvantide-autopilot --out FILE [--summary FILE] [--seed N] [--tries N] [--jobs N] [--seconds N]
//                      [--scene FILE [--recipes FILE --prefabs FILE]]
// Plays the level headless through the game's own world step, searching seeded tries for a
// game worth showing (see autopilot_game.h for what it must hold), and writes the game found as
// a recording with the game's writer, ending with the empty frame after the death so that the
// replay runs through it. Beside the recording it writes the summary of its replay
// (replay_summary.h), and it prints that replay's closing lines as `korvantide-lab play` does.
// Run it in the data folder.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/recording.h"
#include "autopilot_game.h"
#include "hands.h"
#include "headless_assets.h"
#include "headless_game.h"
#include "replay_summary.h"
#include "search.h"
#include "world/world_registry.h"

namespace {

const char* const program = "korvantide-autopilot";

struct Options {
    std::string out;
    std::string summary;
    const char* scene = nullptr;
    const char* recipes = nullptr;
    const char* prefabs = nullptr;
    uint64_t seed = 1;
    int tries = 48;
    int jobs = 0;  // 0: as many as the machine has cores, at most 8
    int seconds = 110;
    bool worker = false;
};

void printUsage()
{
    std::fprintf(stderr,
                 "usage: korvantide-autopilot --out FILE [--summary FILE] [--seed N] [--tries N] [--jobs N]\n"
                 "                            [--seconds N] [--scene FILE [--recipes FILE --prefabs FILE]]\n"
                 "Run it in the data folder. --tries: games tried per wave and round (48); --jobs: games\n"
                 "played at once (the number of cores, at most 8); --seconds: the search's limit (110), after\n"
                 "which it writes the closest game found; --summary: FILE with _summary before .json5.\n");
}

bool parseNumber(const char* text, uint64_t& out)
{
    if (!text || *text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoull(text, &end, 10);
    return errno == 0 && *end == '\0';
}

bool parseOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        uint64_t number = 0;
        if (arg == "--worker") {
            o.worker = true;
            continue;
        }
        if (!value) return false;
        ++i;
        if (arg == "--out") o.out = value;
        else if (arg == "--summary") o.summary = value;
        else if (arg == "--scene") o.scene = value;
        else if (arg == "--recipes") o.recipes = value;
        else if (arg == "--prefabs") o.prefabs = value;
        else if (arg == "--seed" && parseNumber(value, number)) o.seed = number;
        else if (arg == "--tries" && parseNumber(value, number) && number >= 1 && number <= 100000) o.tries = int(number);
        else if (arg == "--jobs" && parseNumber(value, number) && number >= 1 && number <= 256) o.jobs = int(number);
        else if (arg == "--seconds" && parseNumber(value, number) && number >= 1 && number <= 100000)
            o.seconds = int(number);
        else return false;
    }
    if (!o.recipes != !o.prefabs) return false;
    return o.worker || !o.out.empty();
}

// The level's arguments, passed on to the workers.
std::vector<std::string> workerCommand(const Options& o)
{
    std::vector<std::string> command = {program, "--worker"};
    if (o.scene) command.insert(command.end(), {"--scene", o.scene});
    if (o.recipes) command.insert(command.end(), {"--recipes", o.recipes, "--prefabs", o.prefabs});
    return command;
}

// Plays the recording file as the game replays it and checks that it ends in the death of the
// game found; then writes the summary and prints the closing lines.
bool checkAndSummarise(const Options& o, const TryOutcome& found)
{
    Recording frames;
    if (!readRecordingFile(program, o.out.c_str(), frames)) return false;
    if (!startHeadlessGame(program, o.scene)) return false;
    const SummarisedReplay summarised = replayForSummary(frames, uint64_t(found.stepsRun) + 1);
    const PlayResult& replay = summarised.result;
    const bool same = found.died ? replay.end == GameEnd::Died && int64_t(replay.endStep) == found.deathStep
                                 : replay.end == GameEnd::PlaybackEnded && int64_t(replay.endStep) == found.stepsRun;
    if (!same || int64_t(replay.stepsRun) != found.stepsRun + (found.died ? 0 : 1)) {
        std::fprintf(stderr, "%s: the written recording does not replay the game found (%s)\n", program,
                     endLine(replay).c_str());
        return false;
    }
    const std::string summaryPath = o.summary.empty() ? summaryPathFor(o.out) : o.summary;
    if (!writeReplaySummary(summaryPath, replaySummary(summarised))) return false;
    const std::string text = gameSummary(replay);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::printf("wrote %s and %s\n", o.out.c_str(), summaryPath.c_str());
    return true;
}

int runSearch(const Options& o)
{
    SearchOptions search;
    search.seed = o.seed;
    search.tries = o.tries;
    search.seconds = o.seconds;
    search.jobs = o.jobs > 0 ? o.jobs : int(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    search.workerCommand = workerCommand(o);
    search.limits.scene = o.scene;

    // Set the level up once here, so its problems are told once (the workers keep quiet).
    if (!startHeadlessGame(program, o.scene)) return 1;
    clearWorld(worldRegistry);

    const SearchResult found = searchGame(search, stderr);
    if (!found.found) {
        // The level may not allow them all (no pineapple, say): the closest game is written.
        std::fprintf(stderr, "%s: warning: no game met every goal (another --seed or more --tries may find one); "
                             "writing the closest: %s\n", program, describe(found.outcome).c_str());
        for (const std::string& goal : unmetGoals(found.outcome, search.limits))
            std::fprintf(stderr, "%s: warning: %s\n", program, goal.c_str());
    }

    // The game found, once more, with its keys.
    Recording keys;
    const TryOutcome again = playTry(found.plan, -1, search.limits, &keys);
    if (again.died != found.outcome.died || again.stepsRun != found.outcome.stepsRun) {
        std::fprintf(stderr, "%s: the game found played differently a second time\n", program);
        return 1;
    }
    // The frame after the death (or after the last step played), empty: playback ends in the
    // step that applies it, so the replay runs through the whole game.
    RecordedFrame after;
    after.frame = uint64_t(again.stepsRun);
    keys.push_back(after);
    const std::vector<std::string> problems = keyRuleProblems(keys);
    for (const std::string& problem : problems) std::fprintf(stderr, "%s: %s\n", program, problem.c_str());
    if (!problems.empty()) return 1;
    if (!saveRecordingTo(keys, o.out)) return 1;
    return checkAndSummarise(o, again) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        printUsage();
        return 2;
    }
    loadHeadlessAssets(program);
    if (options.recipes && !replaceRecipesAndPrefabs(program, options.recipes, options.prefabs)) return 1;
    if (options.worker) {
        GameLimits limits;
        limits.scene = options.scene;
        return runWorker(limits);
    }
    return runSearch(options);
}
