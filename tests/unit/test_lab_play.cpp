// korvantide-lab play, run as a program in the data folder: where a headless run stops (the
// player's death, the last recorded frame, --steps), the trace and dump lines and their order,
// the closing summary, and the arguments it refuses. The small levels and recipes come from
// tests/fixtures/play, so tuning the game's content does not change these outcomes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct LabRun {
    int status = -1;
    std::vector<std::string> lines;  // stdout
    std::string err;

    // The value after "PREFIX" on the first line that starts with it, or "(none)".
    std::string after(const std::string& prefix) const
    {
        for (const std::string& line : lines)
            if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
        return "(none)";
    }
    std::vector<std::string> starting(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if (line.rfind(prefix, 0) == 0) found.push_back(line);
        return found;
    }
};

std::string temporaryDir()
{
    static std::string dir = [] {
        std::string pattern = testing::TempDir() + "lab_play_XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        return std::string(mkdtemp(buffer.data()));
    }();
    return dir;
}

// Removes the temporary folder once every test has run.
class TemporaryDirCleanUp : public ::testing::Environment {
public:
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(temporaryDir(), ignored);
    }
};
const auto* cleanUp = ::testing::AddGlobalTestEnvironment(new TemporaryDirCleanUp);

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the lab in the data folder with the arguments (each quoted for the shell).
LabRun runLab(const std::vector<std::string>& args)
{
    const std::string out = temporaryDir() + "/out.txt", err = temporaryDir() + "/err.txt";
    std::string command = std::string("cd '") + KORVANTIDE_DATA_DIR + "' && '" + KORVANTIDE_LAB + "' play";
    for (const std::string& arg : args) command += " '" + arg + "'";
    command += " >'" + out + "' 2>'" + err + "'";
    LabRun run;
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(readAll(out));
    for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
    run.err = readAll(err);
    return run;
}

std::string recordingFile(const std::string& name, const std::string& text)
{
    const std::string path = temporaryDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string fixture(const std::string& name) { return std::string(KORVANTIDE_FIXTURE_DIR) + "/play/" + name; }

// The level SCENE with the tests' own recipes and prefabs, then the options.
std::vector<std::string> level(const std::string& recording, const std::string& scene,
                               std::vector<std::string> options = {})
{
    std::vector<std::string> args = {recording, fixture(scene), fixture("recipes.json5"), fixture("prefabs.json5")};
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

// The D key (68) pressed in `frame`, held from then on.
std::string pressRightAt(int frame)
{
    return "[{frame: " + std::to_string(frame) + ", newKeyStates: [{key: 68, state: 3}]}]";
}

TEST(LabPlay, DeathEndsTheRunAfterTheStepThatKills)
{
    // A recording that goes on long after the death, so only the death can end the run.
    const std::string longer = recordingFile("long.json5", "[{frame: 100000, newKeyStates: []}]");
    const LabRun run = runLab(level(longer, "bite.json5", {"--trace"}));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string end = run.after("end: died at step ");
    ASSERT_NE(end, "(none)") << run.after("end: ");
    const int death = std::stoi(end);
    EXPECT_GT(death, 0);
    EXPECT_EQ(run.after("steps: "), std::to_string(death + 1));
    const std::vector<std::string> trace = run.starting("step ");
    ASSERT_EQ(trace.size(), size_t(death + 1)) << "one trace line per step run, the death step's included";
    EXPECT_EQ(trace.back().substr(0, trace.back().rfind(' ')), "step " + std::to_string(death));
    EXPECT_EQ(run.after("player: health ").rfind("-1 position ", 0), 0u) << run.after("player: ");
    EXPECT_EQ(run.after("player hits: "), "1");

    // --steps changes nothing here: a step limit beyond the death stops at the death too.
    const LabRun limited = runLab(level(longer, "bite.json5", {"--steps", "100000", "--trace"}));
    EXPECT_EQ(limited.lines, run.lines);
}

TEST(LabPlay, TheLastRecordedFrameRunsNoUpdate)
{
    const std::string press = recordingFile("press3.json5", pressRightAt(3));
    const LabRun run = runLab(level(press, "walk.json5", {"--trace", "--dump", "3"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.after("steps: "), "4");
    EXPECT_EQ(run.after("end: "), "playback ended at step 3");
    EXPECT_EQ(run.starting("step ").size(), 3u) << "steps 0 to 2 print trace lines, step 3 none";
    EXPECT_TRUE(run.starting("dump ").empty()) << "the step that ends playback prints no dump";
    EXPECT_EQ(run.after("player: "), "health 5 position 0.0 0.0") << "the key applied in step 3 never acted";

    // With --steps the recording's end changes nothing: D stays held (aged) and the player walks.
    const LabRun limited = runLab(level(press, "walk.json5", {"--steps", "6", "--trace"}));
    ASSERT_EQ(limited.status, 0) << limited.err;
    EXPECT_EQ(limited.after("steps: "), "6");
    EXPECT_EQ(limited.after("end: "), "step limit");
    ASSERT_EQ(limited.starting("step ").size(), 6u);
    EXPECT_EQ(limited.starting("step ")[2], run.starting("step ")[2]) << "the same steps before the press";
    EXPECT_NE(limited.starting("step ")[3], limited.starting("step ")[2]);
    double x = 0.0;
    ASSERT_EQ(std::sscanf(limited.after("player: health 5 position ").c_str(), "%lf", &x), 1);
    EXPECT_GT(x, 0.0);
}

TEST(LabPlay, AnEmptyRecording)
{
    const std::string empty = recordingFile("empty.json5", "[]");
    // Playback of nothing ends in the first step, which runs no update.
    const LabRun ended = runLab(level(empty, "walk.json5", {"--trace"}));
    ASSERT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(ended.after("steps: "), "1");
    EXPECT_EQ(ended.after("end: "), "playback ended at step 0");
    EXPECT_TRUE(ended.starting("step ").empty());

    // With --steps no key is ever pressed.
    const LabRun run = runLab(level(empty, "walk.json5", {"--steps", "30", "--trace"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.after("steps: "), "30");
    EXPECT_EQ(run.after("end: "), "step limit");
    EXPECT_EQ(run.starting("step ").size(), 30u);
    EXPECT_EQ(run.after("player: "), "health 5 position 0.0 0.0");
    EXPECT_EQ(run.after("player hits: "), "0");

    const LabRun none = runLab(level(empty, "walk.json5", {"--steps", "0"}));
    EXPECT_EQ(none.after("steps: "), "0");
    EXPECT_EQ(none.after("end: "), "step limit");
}

// The whole summary, and the trace line of a step before its dump.
TEST(LabPlay, PrintsTraceDumpAndSummaryInOrder)
{
    const std::string press = recordingFile("press0.json5", pressRightAt(0));
    const LabRun run = runLab(level(press, "walk.json5", {"--steps", "3", "--trace", "--dump", "1", "--dump", "9"}));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 14u) << run.err;
    const std::vector<std::string> prefixes = {"step 0 ", "step 1 ", "dump 1", "{\"_type\": \"Player\", ",
                                               "{\"_type\": \"Camera\", ", "step 2 "};
    for (size_t i = 0; i < prefixes.size(); ++i)
        EXPECT_EQ(run.lines[i].rfind(prefixes[i], 0), 0u) << "line " << i << ": " << run.lines[i];
    EXPECT_EQ(run.lines[0].size(), std::string("step 0 ").size() + 16);
    EXPECT_EQ(run.lines[0].find_first_not_of("0123456789abcdef", 7), std::string::npos) << run.lines[0];
    EXPECT_EQ(run.lines[2], "dump 1");
    // The dumped player is the one after step 1's commit: it has started to walk.
    EXPECT_EQ(run.lines[3].find("\"position\": [0.0,0.0]"), std::string::npos) << run.lines[3];
    const std::vector<std::string> summary(run.lines.begin() + 6, run.lines.end());
    ASSERT_EQ(summary.size(), 8u);
    EXPECT_EQ(summary[0], "steps: 3");
    EXPECT_EQ(summary[1].rfind("player: health 5 position ", 0), 0u) << summary[1];
    EXPECT_EQ(summary[2], "player hits: 0");
    EXPECT_EQ(summary[3], "arenas: activated 0 finished 0");
    EXPECT_EQ(summary[4], "zombies: spawned 0 killed 0");
    EXPECT_EQ(summary[5], "weapons: picked 0 dropped 0 broken 0");
    EXPECT_EQ(summary[6], "projectiles: thrown 0 hit 0");
    EXPECT_EQ(summary[7], "end: step limit");
}

// The game's own level, played through its first wave with the keys a player would use: the
// same recording gives the same trace and outcome on every run.
TEST(LabPlay, TheSameRecordingTracesTheSameOnTwoRuns)
{
    // Walk right; swing (X) and pick up (Z) every so often; move up and down a little.
    std::string text = "[{frame: 0, newKeyStates: [{key: 68, state: 3}]}";
    for (int frame = 20; frame < 1800; frame += 20) {
        const int key = (frame / 20) % 5 == 0 ? 90 : 88;
        text += ", {frame: " + std::to_string(frame) + ", newKeyStates: [{key: " + std::to_string(key) +
                ", state: 3}, {key: " + std::to_string((frame / 100) % 2 ? 87 : 83) + ", state: 3}]}";
        text += ", {frame: " + std::to_string(frame + 10) + ", newKeyStates: [{key: " + std::to_string(key) +
                ", state: 2}, {key: 87, state: 2}, {key: 83, state: 2}]}";
    }
    text += "]";
    const std::string game = recordingFile("game.json5", text);
    const LabRun first = runLab({game, "--trace"});
    const LabRun second = runLab({game, "--trace"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.lines, second.lines);
    const std::vector<std::string> trace = first.starting("step ");
    ASSERT_GT(trace.size(), 100u);
    EXPECT_NE(trace[10].substr(trace[10].rfind(' ')), trace[100].substr(trace[100].rfind(' ')));
}

TEST(LabPlay, ALevelWithoutPlayerOrCameraRunsOn)
{
    const std::string empty = recordingFile("empty.json5", "[]");
    const LabRun run = runLab(level(empty, "no_player.json5", {"--steps", "20"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("no Player and no Camera"), std::string::npos) << run.err;
    EXPECT_EQ(run.after("player: "), "none");
    EXPECT_EQ(run.after("steps: "), "20");
    EXPECT_EQ(run.after("end: "), "step limit");
}

TEST(LabPlay, RefusesMalformedArguments)
{
    const std::string empty = recordingFile("empty.json5", "[]");
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{}, 2},
        {{empty, "a", "b"}, 2},                     // RECIPES without PREFABS
        {{empty, "--steps"}, 2},
        {{empty, "--steps", "-1"}, 2},
        {{empty, "--steps", "12x"}, 2},
        {{empty, "--dump", "x"}, 2},
        {{empty, "--frames", "3"}, 2},
        {{temporaryDir() + "/missing.json5"}, 1},  // a recording that cannot be read
        {{empty, temporaryDir() + "/missing.json5"}, 1},
    };
    for (const auto& [args, status] : cases) {
        const LabRun run = runLab(args);
        std::string shown;
        for (const std::string& arg : args) shown += " " + arg;
        EXPECT_EQ(run.status, status) << shown;
        EXPECT_TRUE(run.lines.empty()) << shown;
        EXPECT_FALSE(run.err.empty()) << shown;
    }
}

} // namespace
