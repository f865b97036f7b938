// The whole presentation end to end: the real loop, screens, renderer, assets and music in a
// real GL context, with a virtual clock (one 1/60 s step per presented frame) and scripted keys
// through the platform table, so it plays in seconds. Each run is a child process, as the
// program ends the process itself; the child reports screen switches, probes of the pictures and
// its end through a pipe.
#include "app/shell.h"
#include "base/keys.h"
#include "platform/linux.h"
#include "platform/platform.h"
#include "render/assets.h"
#include "render/text.h"
#include "screens/screen.h"

#include <gtest/gtest.h>

#include <epoxy/gl.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// --- the child: the program with a virtual clock and scripted keys ---------------------------

struct Script {
    std::map<int, int32_t> presses;   // pass -> key held down during that pass
    std::map<int, std::string> probes;  // pass -> name of a picture to check
    int switchToPauseAt = -1;           // the pause screen is reachable only by a test
};

FILE* report = nullptr;
Script script;
int pass = 0;  // frames presented so far; with the virtual clock, pass p runs step p
int64_t virtualNanoseconds = 0;
void (*realPresent)() = nullptr;
int lastScreen = -2;

int currentScreenId()
{
    for (const auto& [id, screen] : screenTable)
        if (screen == currentScreen) return id;
    return -1;
}

int64_t virtualClock() { return virtualNanoseconds; }

bool scriptedKeys(int32_t key)
{
    auto press = script.presses.find(pass);
    return press != script.presses.end() && press->second == key;
}

// Counts of near-white and near-black pixels in a box (x, y from the bottom-left, in pixels):
// letters are light with a dark outline, so text shows as both.
struct Tones {
    int light = 0, dark = 0, clear = 0, total = 0;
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
        std::fprintf(report, "text %s light %d dark %d of %d\n", name.c_str(), box.light, box.dark,
                     box.total);
    }
    if (const char* dir = std::getenv("KORVANTIDE_SCREENSHOT_DIR")) {
        const std::string path = std::string(dir) + "/" + name + ".png";
        stbi_flip_vertically_on_write(1);
        stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4);
    }
    std::fflush(report);
}

void scriptedPresent()
{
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
    std::fflush(report);
    realPresent();
    ++pass;
    virtualNanoseconds += 16666667;  // one step of 1/60 s per frame
}

void reportEnd(int status)
{
    std::fprintf(report, "end %d %d\n", pass, status);
    std::fflush(report);
    _exit(status);
}

[[noreturn]] void runChild(int fd, const Script& childScript)
{
    report = fdopen(fd, "w");
    script = childScript;
    if (chdir(KORVANTIDE_DATA_DIR) != 0) {
        std::fprintf(report, "error no data folder\n");
        _exit(3);
    }
    installLinuxPlatform();
    realPresent = platform.present;
    platform.present = scriptedPresent;
    platform.clockNanoseconds = virtualClock;
    platform.queryKey = scriptedKeys;
    platform.endNow = reportEnd;
    const int status = runProgram();
    std::fprintf(report, "return %d %d\n", pass, status);
    std::fflush(report);
    _exit(status);
}

// --- the parent: runs a child and reads its report -------------------------------------------

struct ChildRun {
    int exitStatus = -1;
    std::vector<std::pair<int, int>> switches;  // (pass, screen id)
    std::map<std::string, std::string> lines;    // first word + name -> rest
    std::vector<std::string> missing;
    std::string endLine;
};

ChildRun runPresentation(const Script& childScript)
{
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        runChild(fds[1], childScript);
    }
    close(fds[1]);
    ChildRun run;
    FILE* in = fdopen(fds[0], "r");
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, in)) {
        std::istringstream line(buffer);
        std::string word;
        line >> word;
        if (word == "screen") {
            int p, id;
            line >> p >> id;
            run.switches.emplace_back(p, id);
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
    std::fclose(in);
    int status = 0;
    waitpid(child, &status, 0);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

bool haveDisplay() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

void expectText(const ChildRun& run, const std::string& screen)
{
    auto found = run.lines.find("text " + screen);
    ASSERT_NE(found, run.lines.end()) << "no text probe of " << screen;
    int light = 0, dark = 0, total = 0;
    std::sscanf(found->second.c_str(), " light %d dark %d of %d", &light, &dark, &total);
    EXPECT_GT(light, total / 100) << screen << ": no light letter fill where its text stands";
    EXPECT_GT(dark, total / 100) << screen << ": no dark letter outline where its text stands";
}

void expectCovered(const ChildRun& run, const std::string& screen)
{
    auto found = run.lines.find("probe " + screen);
    ASSERT_NE(found, run.lines.end()) << "no probe of " << screen;
    int width = 0, height = 0, clear = 0, total = 0;
    std::sscanf(found->second.c_str(), " %d %d clear %d of %d", &width, &height, &clear, &total);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    // The background covers the window: the clear colour shows nowhere.
    EXPECT_LT(clear, total / 1000) << screen;
}

} // namespace

// Loading 5.5 s, the intro skipped with X after 10 s, the menu's 8 s, the replayed game (an
// empty recording ends it in its first step), game over and credits: every switch in its step.
TEST(Presentation, PlaysEveryScreenInTurnAndEnds)
{
    if (!haveDisplay()) GTEST_SKIP() << "no display (run under Xvfb)";
    Script s;
    s.presses[931] = Key::X;  // intro time 10 s
    s.probes = {{200, "loading"}, {700, "intro"}, {1200, "menu"}, {1700, "gameover"}, {2300, "credits"}};
    const ChildRun run = runPresentation(s);

    const std::vector<std::pair<int, int>> expected = {
        {0, Loading},
        {330, Intro},     // progress passes 1.1 at t = 5.5 s
        {931, Menu},      // the press
        {1413, Game},     // the menu's 482nd update
        {1414, GameOver}, // the first game step ends the empty playback
        {2014, Credits},  // game over's 601st update
    };
    EXPECT_EQ(run.switches, expected);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.endLine, "end 2615 0\n");  // the credits' 601st update ends the process
    EXPECT_TRUE(run.missing.empty()) << run.missing.front();
    for (const char* screen : {"loading", "intro", "menu", "gameover", "credits"}) {
        expectCovered(run, screen);
        expectText(run, screen);
    }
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
