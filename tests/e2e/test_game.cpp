// A whole game in the real program: the loop, the game screen, world, renderer and music in a
// real GL context with a virtual clock (one 1/60 s step per presented frame), as the
// presentation test runs them (the front-end screens are left to that test: the game starts at
// the first picture, and once it is over the program ends as at the end of the credits). In the
// recording mode an autopilot plays through the platform's key query: it walks right, picks up
// the flamingo, turns round once with it, kills a zombie and then lets the zombies win. After every game step the child
// reports the digest of the world; the recording it saves must then give the same digests step
// for step in the headless lab, and replay in the real program through the same death.
#include "app/keyboard.h"
#include "data/json5_reader.h"
#include "support/program_child.h"
#include "world/walkers.h"
#include "world/weapons.h"
#include "world/world_digest.h"
#include "world/world_registry.h"
#include "world/world_stats.h"
#include "world/zombies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace programChild;

// --- the child: the program with a virtual clock and an autopilot ----------------------------

// Far more game steps than the scripted game needs; the autopilot gives up after them.
constexpr int gameStepLimit = 6000;

bool recordingChild = false;
int screenAtLastPresent = -2;
int passesOnScreen = 0;
int gameSteps = 0;
std::set<int32_t> keysDown;  // what the key query reports during the next pass

// The autopilot's plan: 0 fetch the flamingo, 1 walk into the wave and kill a zombie, 2 stand
// still until the zombies have won.
int phase = 0;
int phaseSteps = 0;

bool scriptedKeys(int32_t key) { return keysDown.count(key) != 0; }

void hold(int32_t key) { keysDown.insert(key); }

// Steer towards (x, y) within the tolerances; true when there.
bool walkTowards(const Player& p, double x, double y, double toleranceX, double toleranceY)
{
    const double dx = x - p.position.x, dy = y - p.position.y;
    if (dx > toleranceX) hold(Key::D);
    if (dx < -toleranceX) hold(Key::A);
    if (dy > toleranceY) hold(Key::W);
    if (dy < -toleranceY) hold(Key::S);
    return std::abs(dx) <= toleranceX && std::abs(dy) <= toleranceY;
}

// The keys for the next game step, from the world as it stands after this one.
void autopilot()
{
    ++phaseSteps;
    Player* player = firstOf<Player>(worldRegistry);
    if (!player) return;
    if (phase == 0) {
        if (player->heldWeapon) {
            phase = 1;
            phaseSteps = 0;
            return;
        }
        Flamingo* flamingo = firstOf<Flamingo>(worldRegistry);
        if (!flamingo) return;
        // Close enough for the boxes to overlap: tap Z (down one step, up the next).
        if (walkTowards(*player, flamingo->position.x, flamingo->position.y, 0.3, 0.3) && phaseSteps % 2 == 0)
            hold(Key::Z);
        return;
    }
    if (phase == 1) {
        // First a few steps back to the left with the weapon in hand: turning round while
        // holding it must not make the picture and the game part ways.
        if (phaseSteps <= 20) {
            hold(Key::A);
            return;
        }
        if (worldStats.zombiesKilled > 0) {
            phase = 2;
            phaseSteps = 0;
            std::fprintf(report, "killed %d\n", gameSteps - 1);
            return;
        }
        // The nearest zombie, if the wave has sent one; otherwise walk on into the arena.
        const Zombie* nearest = nullptr;
        forEachOfKind(worldRegistry, TypeId::Zombie, [&](const Object& o) {
            const auto& z = static_cast<const Zombie&>(o);
            if (z.health < 0) return;
            if (!nearest || std::abs(z.position.x - player->position.x) < std::abs(nearest->position.x - player->position.x))
                nearest = &z;
        });
        if (!nearest) {
            hold(Key::D);
            return;
        }
        const bool zombieRight = nearest->position.x > player->position.x;
        const bool facingRight = !player->mirrorX;
        const double side = zombieRight ? 1.0 : -1.0;
        // Stand a body's width from it, level with it, facing it; then swing now and then.
        if (walkTowards(*player, nearest->position.x - side * 1.4, nearest->position.y, 0.35, 0.15)) {
            if (facingRight != zombieRight) hold(zombieRight ? Key::D : Key::A);
            else if (phaseSteps % 30 == 0) hold(Key::X);
        }
        return;
    }
    // Phase 2: no key at all.
}

void scriptedPresent()
{
    const int id = currentScreenId();
    if (screenAtLastPresent == Game) {
        // The game screen was current when this pass began: its step has just run.
        std::fprintf(report, "digest %d %s\n", gameSteps, digestHex(worldDigest(worldRegistry)).c_str());
        if (id != Game) {
            const Player* player = firstOf<Player>(worldRegistry);
            std::fprintf(report, "gameover %d %d\n", gameSteps, player ? player->health : 99);
            std::fprintf(report, "stats picked %lld killed %lld hits %lld\n", (long long)worldStats.weaponsPicked,
                         (long long)worldStats.zombiesKilled, (long long)worldStats.playerHits);
        }
        ++gameSteps;
    }
    passesOnScreen = id == screenAtLastPresent ? passesOnScreen + 1 : 0;
    keysDown.clear();
    // The front-end screens are the presentation test's; this one goes from the first picture
    // straight into the game, as the menu would.
    if (id == Loading && pass == 1) {
        switchToScreen(Game);
        std::fprintf(report, "screen %d game\n", pass);
    } else if (id == Game && recordingChild) {
        autopilot();
    } else if (id == GameOver && passesOnScreen == 1) {
        // The recording is saved where the credits end the program (no screen left current);
        // the replay has shown what it must once its game is over.
        if (recordingChild) endScreens();
        else hold(Key::Escape);
    }
    screenAtLastPresent = currentScreenId();
    if (screenAtLastPresent == Game && gameSteps >= gameStepLimit) {
        std::fprintf(report, "error the game did not end within %d steps\n", gameStepLimit);
        hold(Key::Escape);
    }
    finishPass();
}

[[noreturn]] void runChild(int fd, const std::string& dataDir, bool record)
{
    recordingChild = record;
    // The build replays; the recording mode is a build option, but the mode is a variable that
    // a test may set before the program starts, and the file is read as start-up would.
    timeStepMode = record ? TimeStepMode::Record : TimeStepMode::Playback;
    enterDataFolder(fd, dataDir);
    installScriptedPlatform(scriptedPresent, scriptedKeys);
    runProgramAndReport();
}

// --- the parent ------------------------------------------------------------------------------

struct GameRun {
    int exitStatus = -1;
    std::vector<std::string> digests;  // index = game step
    int gameOverStep = -1;
    int gameOverHealth = 99;
    long long picked = 0, killed = 0, hits = 0;
    int killedAt = -1;
    std::vector<std::string> errors;
};

GameRun runGame(const std::string& dataDir, bool record)
{
    GameRun run;
    Child child = forkChild([&](int fd) { runChild(fd, dataDir, record); });
    if (!child.lines) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, child.lines)) {
        std::istringstream line(buffer);
        std::string word;
        line >> word;
        if (word == "digest") {
            int step = 0;
            std::string hex;
            line >> step >> hex;
            if (step != int(run.digests.size())) run.errors.push_back("digest out of turn: " + std::string(buffer));
            run.digests.push_back(hex);
        } else if (word == "gameover") {
            line >> run.gameOverStep >> run.gameOverHealth;
        } else if (word == "stats") {
            std::string label;
            line >> label >> run.picked >> label >> run.killed >> label >> run.hits;
        } else if (word == "killed") {
            line >> run.killedAt;
        } else if (word == "error") {
            run.errors.emplace_back(buffer);
        }
    }
    run.exitStatus = waitForChild(child);
    return run;
}

// A data folder of the test's own: links to everything in the real one except the recording,
// which the recording mode writes here.
std::string privateDataDir()
{
    std::string pattern = testing::TempDir() + "game_data_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const std::string dir = mkdtemp(buffer.data());
    DIR* source = opendir(KORVANTIDE_DATA_DIR);
    if (!source) return dir;
    while (dirent* entry = readdir(source)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == "recording.json5") continue;
        const std::string target = std::string(KORVANTIDE_DATA_DIR) + "/" + name;
        if (symlink(target.c_str(), (dir + "/" + name).c_str()) != 0) break;
    }
    closedir(source);
    return dir;
}

bool haveDisplay() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The autopilot's game went as scripted, and the headless run of its recording gives the
// program's digests step for step, to the same death.
void expectHeadlessRunMatches(const std::string& dataDir, const GameRun& recorded)
{
    EXPECT_GE(recorded.picked, 1) << "the flamingo was never picked up";
    EXPECT_GE(recorded.killed, 1) << "no zombie was killed";
    EXPECT_GT(recorded.killedAt, 0);
    ASSERT_LT(recorded.gameOverHealth, 0) << "the game ended without the player's death";
    ASSERT_EQ(recorded.gameOverStep + 1, int(recorded.digests.size()));

    const std::string out = dataDir + "/lab.txt";
    const std::string command = "cd '" + dataDir + "' && '" + KORVANTIDE_LAB +
                                "' play recording.json5 --trace >'" + out + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readAll(out);
    std::vector<std::string> headless;
    std::string end;
    std::istringstream lines(readAll(out));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("step ", 0) == 0) headless.push_back(line.substr(line.rfind(' ') + 1));
        if (line.rfind("end: ", 0) == 0) end = line;
    }
    EXPECT_EQ(end, "end: died at step " + std::to_string(recorded.gameOverStep));
    ASSERT_EQ(headless.size(), recorded.digests.size());
    for (size_t step = 0; step < headless.size(); ++step)
        ASSERT_EQ(headless[step], recorded.digests[step]) << "the runs part in step " << step;
}

// The saved recording ends with the frame after the death, empty, so the program's own replay
// runs through the death instead of stopping at the last key change.
void expectReplayThroughTheDeath(const std::string& dataDir, const GameRun& recorded)
{
    const Recording saved = recordingFromJson(loadJsonFile(dataDir + "/recording.json5"));
    ASSERT_GE(saved.size(), 2u);
    EXPECT_EQ(saved.back().frame, uint64_t(recorded.gameOverStep + 1));
    EXPECT_TRUE(saved.back().newKeyStates.empty());
    EXPECT_LE(saved[saved.size() - 2].frame, uint64_t(recorded.gameOverStep));

    const GameRun replayed = runGame(dataDir, false);
    EXPECT_EQ(replayed.exitStatus, 0);
    EXPECT_TRUE(replayed.errors.empty()) << replayed.errors.front();
    EXPECT_EQ(replayed.gameOverStep, recorded.gameOverStep);
    EXPECT_LT(replayed.gameOverHealth, 0) << "the replay stopped before the death";
    EXPECT_EQ(replayed.digests, recorded.digests);
}

// One test, so the recorded game (the best part of a minute) is played once.
TEST(Game, RecordedGameMatchesHeadlessAndReplaysThroughItsDeath)
{
    if (!haveDisplay()) GTEST_SKIP() << "no display (run under Xvfb)";
    const std::string dataDir = privateDataDir();
    const GameRun recorded = runGame(dataDir, true);
    EXPECT_EQ(recorded.exitStatus, 0);
    EXPECT_TRUE(recorded.errors.empty()) << recorded.errors.front();
    if (!recorded.digests.empty()) {
        {
            SCOPED_TRACE("headless run of the recording");
            expectHeadlessRunMatches(dataDir, recorded);
        }
        {
            SCOPED_TRACE("the program's replay of the recording");
            expectReplayThroughTheDeath(dataDir, recorded);
        }
    } else {
        ADD_FAILURE() << "the game screen never ran";
    }
    // The links and the recording go; what they point to stays.
    std::error_code ignored;
    std::filesystem::remove_all(dataDir, ignored);
}

} // namespace
