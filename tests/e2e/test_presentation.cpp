// The whole presentation end to end: the real loop, screens, renderer, assets, music and the
// data folder's recorded game in a real GL context, with a virtual clock (one 1/60 s step per
// presented frame) and scripted keys through the platform table, so it plays faster than real
// time. Each run is a child process, as the program ends the process itself; the child reports
// screen switches, the world digest of every game step, probes of the pictures and its end
// through a pipe. The window is shrunk to 640 x 360 (every screen keeps 16:9, so the game plays
// the same), which keeps the llvmpipe drawing of some nine thousand frames short; with
// KORVANTIDE_SCREENSHOT_DIR set it keeps the display's size and the probes are saved as PNGs.
#include "base/keys.h"
#include "data/json5_reader.h"
#include "data/json_value.h"
#include "render/assets.h"
#include "render/text.h"
#include "support/program_child.h"
#include "world/world_digest.h"
#include "world/world_registry.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <epoxy/gl.h>
#include <stb/stb_image_write.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace programChild;

// --- the child: the program with a virtual clock and scripted keys ---------------------------

struct Script {
    std::map<int, int32_t> presses;   // pass -> key held down during that pass
    std::map<int, std::string> probes;  // pass -> name of a picture to check
    int switchToPauseAt = -1;           // the pause screen is reachable only by a test
};

// The drawable the children draw into, unless screenshots are taken at the display's size.
constexpr int smallWidth = 640, smallHeight = 360;

bool takingScreenshots() { return std::getenv("KORVANTIDE_SCREENSHOT_DIR") != nullptr; }

Script script;
bool (*realOpenDisplay)(std::string&) = nullptr;
int lastScreen = -2;  // the screen current at the last present, so when this pass began

bool scriptedKeys(int32_t key)
{
    auto press = script.presses.find(pass);
    return press != script.presses.end() && press->second == key;
}

// Counts of near-white and near-black pixels in a box (x, y from the bottom-left, in pixels):
// letters are light with a dark outline, so text shows as both. In the small drawable the
// outline is thinner than a pixel and the filtered letters show as a light, warm fill only.
struct Tones {
    int light = 0, dark = 0, fill = 0, clear = 0, total = 0;
};

Tones tonesIn(const std::vector<uint8_t>& rgba, int width, int x0, int y0, int w, int h)
{
    Tones t;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            ++t.total;
            if (p[0] > 215 && p[1] > 215 && p[2] > 200) ++t.light;
            if (p[0] < 70 && p[1] < 70 && p[2] < 80) ++t.dark;
            if (p[0] > 200 && p[1] > 190) ++t.fill;
            // The clear colour (0.1, 0.2, 0.3) shows where nothing was drawn.
            if (std::abs(p[0] - 26) < 3 && std::abs(p[1] - 51) < 3 && std::abs(p[2] - 77) < 3) ++t.clear;
        }
    }
    return t;
}

void probe(const std::string& name)
{
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2], height = viewport[3];
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Screen units to pixels: x spans 18 units across the width.
    const double unit = width / 18.0;
    auto px = [&](double x) { return int(width / 2 + x * unit); };
    auto py = [&](double y) { return int(height / 2 + y * unit); };
    const Tones whole = tonesIn(rgba, width, 0, 0, width, height);
    std::fprintf(report, "probe %s %d %d clear %d of %d\n", name.c_str(), width, height, whole.clear,
                 whole.total);
    // Where each screen must show text (light letters with dark outlines).
    struct Text {
        const char* screen;
        double x, y, halfWidth, halfHeight;
    } texts[] = {
        {"loading", 0.0, -3.0, 1.2, 0.25}, {"intro", 0.0, -1.5, 2.5, 0.15},
        {"menu", -4.0, -1.4, 1.0, 0.3},    {"gameover", 0.0, 3.3, 2.5, 0.5},
        {"credits", 0.0, -1.5, 2.5, 0.2},  {"pause", 0.0, 0.0, 1.0, 0.3},
        {"story", 0.0, -3.9, 2.5, 0.1},  // the story's last line, lowest on the screen
    };
    for (const Text& t : texts) {
        if (name != t.screen) continue;
        const Tones box = tonesIn(rgba, width, px(t.x - t.halfWidth), py(t.y - t.halfHeight),
                                  int(2 * t.halfWidth * unit), int(2 * t.halfHeight * unit));
        std::fprintf(report, "text %s light %d dark %d fill %d of %d\n", name.c_str(), box.light, box.dark,
                     box.fill, box.total);
    }
    if (const char* dir = std::getenv("KORVANTIDE_SCREENSHOT_DIR")) {
        const std::string path = std::string(dir) + "/" + name + ".png";
        stbi_flip_vertically_on_write(1);
        stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4);
    }
    std::fflush(report);
}

// The real full-screen window, shrunk to the small drawable. Without a window manager (Xvfb)
// nothing resizes it back; the loop picks up the new size from the client size.
bool openSmallDisplay(std::string& error)
{
    if (!realOpenDisplay(error)) return false;
    SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), smallWidth, smallHeight);
    return true;
}

void scriptedPresent()
{
    if (lastScreen == Game) {
        // The game screen was current when this pass began: its step has just run, and the
        // playback counter has counted it.
        std::fprintf(report, "digest %lld %s\n", (long long)frameCounter - 1,
                     digestHex(worldDigest(worldRegistry)).c_str());
    }
    if (pass == 1) {
        // Assets are loaded by now: every image the code names, and every letter, has a texture.
        for (std::string_view key : codeImageKeys) {
            const Texture2D* texture = findImage(key);
            if (!texture || texture->id == 0)
                std::fprintf(report, "missing %.*s\n", int(key.size()), key.data());
        }
        for (size_t i = 0; i < letterTextures.size(); ++i)
            if (letterTextures[i].id == 0) std::fprintf(report, "missing letter %c\n", char('A' + i));
    }
    if (pass == script.switchToPauseAt) switchToScreen(Pause);
    const int id = currentScreenId();
    if (id != lastScreen) {
        std::fprintf(report, "screen %d %d\n", pass, id);
        lastScreen = id;
    }
    auto found = script.probes.find(pass);
    if (found != script.probes.end()) probe(found->second);
    finishPass();
}

[[noreturn]] void runChild(int fd, const Script& childScript)
{
    script = childScript;
    enterDataFolder(fd, KORVANTIDE_DATA_DIR);
    installScriptedPlatform(scriptedPresent, scriptedKeys);
    if (!takingScreenshots()) {
        realOpenDisplay = platform.openDisplay;
        platform.openDisplay = openSmallDisplay;
    }
    runProgramAndReport();
}

// --- the parent: runs a child and reads its report -------------------------------------------

struct ChildRun {
    int exitStatus = -1;
    std::vector<std::pair<int, int>> switches;  // (pass, screen id)
    std::vector<std::string> digests;           // index = game step
    std::vector<std::string> errors;
    std::map<std::string, std::string> lines;    // first word + name -> rest
    std::vector<std::string> missing;
    std::string endLine;
};

ChildRun runPresentation(const Script& childScript)
{
    Child child = forkChild([&](int fd) { runChild(fd, childScript); });
    if (!child.lines) return {};
    ChildRun run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, child.lines)) {
        std::istringstream line(buffer);
        std::string word;
        line >> word;
        if (word == "screen") {
            int p, id;
            line >> p >> id;
            run.switches.emplace_back(p, id);
        } else if (word == "digest") {
            long long step = -1;
            std::string hex;
            line >> step >> hex;
            if (step != (long long)run.digests.size()) run.errors.push_back("digest out of turn: " + std::string(buffer));
            run.digests.push_back(hex);
        } else if (word == "error") {
            run.errors.emplace_back(buffer);
        } else if (word == "missing") {
            run.missing.emplace_back(buffer);
        } else if (word == "end" || word == "return") {
            run.endLine = buffer;
        } else {
            std::string name, rest;
            line >> name;
            std::getline(line, rest);
            run.lines[word + " " + name] = rest;
        }
    }
    run.exitStatus = waitForChild(child);
    return run;
}

bool haveDisplay() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

void expectText(const ChildRun& run, const std::string& screen)
{
    auto found = run.lines.find("text " + screen);
    ASSERT_NE(found, run.lines.end()) << "no text probe of " << screen;
    int light = 0, dark = 0, fill = 0, total = 0;
    std::sscanf(found->second.c_str(), " light %d dark %d fill %d of %d", &light, &dark, &fill, &total);
    if (!takingScreenshots()) {
        EXPECT_GT(fill, total / 100) << screen << ": no letter fill where its text stands";
        return;
    }
    EXPECT_GT(light, total / 100) << screen << ": no light letter fill where its text stands";
    EXPECT_GT(dark, total / 100) << screen << ": no dark letter outline where its text stands";
}

void expectCovered(const ChildRun& run, const std::string& screen)
{
    auto found = run.lines.find("probe " + screen);
    ASSERT_NE(found, run.lines.end()) << "no probe of " << screen;
    int width = 0, height = 0, clear = 0, total = 0;
    std::sscanf(found->second.c_str(), " %d %d clear %d of %d", &width, &height, &clear, &total);
    EXPECT_EQ(width, takingScreenshots() ? 1920 : smallWidth);
    EXPECT_EQ(height, takingScreenshots() ? 1080 : smallHeight);
    // The background covers the window: the clear colour shows nowhere.
    EXPECT_LT(clear, total / 1000) << screen;
}

// The headless run of the data folder's recording (korvantide-lab play --trace): the world's
// digest after every step, and the closing line that says how the game ended.
struct HeadlessRun {
    std::vector<std::string> digests;  // index = step
    std::string end;
};

HeadlessRun runHeadless()
{
    HeadlessRun run;
    const std::string out = testing::TempDir() + "presentation_trace_" + std::to_string(getpid()) + ".txt";
    const std::string command = std::string("cd '") + KORVANTIDE_DATA_DIR + "' && '" + KORVANTIDE_LAB +
                                "' play recording.json5 --trace >'" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("step ", 0) == 0) run.digests.push_back(line.substr(line.rfind(' ') + 1));
        if (line.rfind("end: ", 0) == 0) run.end = line;
    }
    if (status != 0) run.end = "the lab failed with status " + std::to_string(status);
    std::remove(out.c_str());
    return run;
}

// Pictures of the replayed game, by game step (README's screens; probed in every run).
const std::map<int, std::string> gameShots = {
    {470, "game_first_wave"}, {510, "game_pineapple"}, {590, "game_corpse"},
    {720, "game_scripted_wave"}, {5850, "game_hearts_low"},
};

} // namespace

// The whole presentation with the shipped recording: loading 5.5 s, the intro skipped with X
// after 10 s, the menu's 8 s, the recorded game to the player's death, game over and credits,
// every switch in its step. The game screen gives way to game over in the step of the death,
// the step the headless run dies in, and the world's digest after every game step is the
// headless run's.
TEST(Presentation, PlaysTheRecordedGameFromLoadingToCredits)
{
    if (!haveDisplay()) GTEST_SKIP() << "no display (run under Xvfb)";
    const JsonValue summary = loadJsonFile(std::string(KORVANTIDE_DATA_DIR) + "/recording_summary.json5");
    const JsonValue* death = summary.find("deathStep");
    ASSERT_TRUE(death && death->kind == JsonInt && death->intValue >= 0)
        << "recording_summary.json5 gives no step of the player's death";
    const int deathStep = int(death->intValue);
    const HeadlessRun headless = runHeadless();
    ASSERT_EQ(headless.end, "end: died at step " + std::to_string(deathStep));

    // The menu switches to the game in pass 1413 (its 482nd update); game step s runs in pass
    // 1414 + s, and the step of the death switches to game over.
    constexpr int firstGamePass = 1414;
    const int gameOverPass = firstGamePass + deathStep;
    // Game over is entered by the game's update, so its first update runs in the next pass.
    const int creditsPass = gameOverPass + 601;  // game over's 601st update
    Script s;
    s.presses[931] = Key::X;  // intro time 10 s
    s.probes = {{200, "loading"}, {700, "intro"}, {1200, "menu"}, {gameOverPass + 300, "gameover"},
                {creditsPass + 300, "credits"}};
    for (const auto& [step, name] : gameShots)
        if (step < deathStep) s.probes[firstGamePass + step] = name;

    const auto started = std::chrono::steady_clock::now();
    const ChildRun run = runPresentation(s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("the whole presentation: %d frames at %s in %.1f s\n", creditsPass + 601,
                takingScreenshots() ? "the display's size" : "640 x 360", seconds);
    RecordProperty("seconds", std::to_string(seconds));

    const std::vector<std::pair<int, int>> expected = {
        {0, Loading},
        {330, Intro},                // progress passes 1.1 at t = 5.5 s
        {931, Menu},                 // the press
        {firstGamePass - 1, Game},
        {gameOverPass, GameOver},    // the step in which the player dies
        {creditsPass, Credits},
    };
    EXPECT_EQ(run.switches, expected);
    EXPECT_EQ(run.exitStatus, 0);
    // The credits' 601st update ends the process.
    EXPECT_EQ(run.endLine, "end " + std::to_string(creditsPass + 601) + " 0\n");
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    EXPECT_TRUE(run.missing.empty()) << run.missing.front();

    ASSERT_EQ(run.digests.size(), headless.digests.size()) << "the program ran another number of game steps";
    for (size_t step = 0; step < run.digests.size(); ++step)
        ASSERT_EQ(run.digests[step], headless.digests[step]) << "the program and the headless run part in step " << step;

    for (const char* screen : {"loading", "intro", "menu", "gameover", "credits"}) {
        expectCovered(run, screen);
        expectText(run, screen);
    }
    for (const auto& [step, name] : gameShots)
        if (step < deathStep) expectCovered(run, name);
}

// The story left alone: all nine lines are typed by 45 s, and the menu follows by itself in the
// step after the intro's 46 s are up (the draw switches once the time is past 46 s).
TEST(Presentation, StoryPlaysToItsEndThenTheMenuFollows)
{
    if (!haveDisplay()) GTEST_SKIP() << "no display (run under Xvfb)";
    Script s;
    s.probes = {{330 + 45 * 60, "story"}};
    s.presses[3100] = Key::Escape;
    const ChildRun run = runPresentation(s);
    const std::vector<std::pair<int, int>> expected = {{0, Loading}, {330, Intro}, {3091, Menu}};
    EXPECT_EQ(run.switches, expected);
    EXPECT_EQ(run.exitStatus, 0);
    expectCovered(run, "story");
    expectText(run, "story");
}

// Escape ends the program from any screen, through the normal shutdown, with status 0.
TEST(Presentation, EscapeEndsAtOnce)
{
    if (!haveDisplay()) GTEST_SKIP() << "no display (run under Xvfb)";
    Script s;
    s.presses[400] = Key::Escape;
    const ChildRun run = runPresentation(s);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.endLine, "return 400 0\n");
}

// The pause screen, which nothing in the flow reaches, draws its credits and choices.
TEST(Presentation, PauseScreenDraws)
{
    if (!haveDisplay()) GTEST_SKIP() << "no display (run under Xvfb)";
    Script s;
    s.switchToPauseAt = 10;
    s.probes = {{20, "pause"}};
    s.presses[30] = Key::Escape;
    const ChildRun run = runPresentation(s);
    EXPECT_EQ(run.exitStatus, 0);
    expectCovered(run, "pause");
    expectText(run, "pause");
}
