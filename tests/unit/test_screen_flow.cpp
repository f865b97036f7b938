// The flow between the screens, stepped through runFrame without a display: which screen is
// current after how many steps, and the switches that happen inside one step.
#include "base/keys.h"
#include "app/recording.h"
#include "app/shell.h"
#include "audio/effects.h"
#include "audio/music.h"
#include "base/timing.h"
#include "platform/platform.h"
#include "screens/front_end_screens.h"
#include "screens/screen.h"

#include <gtest/gtest.h>

#include <set>

namespace {
std::set<int32_t> down;
int exitStatus = -1;
bool fakeQuery(int32_t key) { return down.count(key) != 0; }
void fakeEnd(int status) { exitStatus = status; }

class ScreenFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { createScreens(); }
    void SetUp() override
    {
        platform = headlessPlatform();
        platform.queryKey = fakeQuery;
        platform.endNow = fakeEnd;
        down.clear();
        keyStates.clear();
        recording.clear();
        frameCounter = playbackCursor = 0;
        timeStepMode = TimeStepMode::Playback;
        frameDelta = fixedStep;
        exitStatus = -1;
    }
    void TearDown() override { timeStepMode = buildTimeStepMode; }
    static GameScreenBase* screen(ScreenId id) { return screenTable.at(id); }
    // Steps until `target` is current; returns the number of steps (0 if never within limit).
    static int stepsUntil(ScreenId target, int limit = 5000)
    {
        for (int n = 1; n <= limit; ++n) {
            runFrame();
            if (currentScreen == screen(target)) return n;
        }
        return 0;
    }
};
} // namespace

TEST_F(ScreenFlow, TimedScreensSwitchOneStepAfterTheirTimer)
{
    switchToScreen(Menu);
    EXPECT_EQ(musicSelection, MusicSelection::Game);
    down = {Key::X, Key::Space, Key::Enter};  // the menu reads no key
    EXPECT_EQ(stepsUntil(Game), 482);
    // The empty recording ends playback in the first game step, before that step's update:
    // the game screen is never updated, and game over has its first update in that step.
    EXPECT_EQ(stepsUntil(GameOver), 1);
    EXPECT_EQ(timeStepMode, TimeStepMode::Variable);
    frameDelta = fixedStep;
    EXPECT_EQ(stepsUntil(Credits), 600);  // its 601st update
    for (int n = 1; n <= 601; ++n) {
        runFrame();
        if (exitStatus != -1) {
            EXPECT_EQ(n, 601);
            break;
        }
    }
    EXPECT_EQ(exitStatus, 0);
    EXPECT_EQ(currentScreen, nullptr);
}

TEST_F(ScreenFlow, LoadingSwitchesAtFiveAndAHalfSeconds)
{
    auto* loading = static_cast<LoadingScreen*>(screen(Loading));
    switchToScreen(Loading);
    timeSinceStart = 5.49;
    runFrame();
    EXPECT_DOUBLE_EQ(loading->progress, 1.0);
    EXPECT_EQ(currentScreen, loading);
    timeSinceStart = 5.5;
    runFrame();
    EXPECT_NEAR(loading->progress, 1.21, 1e-12);
    EXPECT_EQ(currentScreen, screen(Intro));
    EXPECT_EQ(musicSelection, MusicSelection::Intro);
}

TEST_F(ScreenFlow, IntroSwitchesTwiceInOneStep)
{
    auto* intro = static_cast<IntroScreen*>(screen(Intro));
    auto* menu = static_cast<MenuScreen*>(screen(Menu));
    switchToScreen(Intro);
    intro->introTime = 46.0;
    down = {Key::Space};
    runFrame();  // update switches on the press, draw switches again above 46 s
    EXPECT_EQ(currentScreen, menu);
    EXPECT_TRUE(menu->timer.running);
    EXPECT_EQ(menu->timer.elapsed, 0.0);
}

TEST_F(ScreenFlow, PauseTestsConfirmThenEscape)
{
    auto* pause = screen(Pause);
    currentScreen = pause;
    keyStates[Key::X] = Pressed;
    pause->update();
    EXPECT_EQ(currentScreen, screen(Game));
    EXPECT_EQ(keyStates.count(Key::Escape), 0u);  // Escape was looked up without an entry
    currentScreen = pause;
    keyStates[Key::Escape] = Pressed;
    pause->update();  // both switches: the game's enter runs, then the menu wins
    EXPECT_EQ(currentScreen, screen(Menu));
}

TEST_F(ScreenFlow, StoryTyping)
{
    const std::vector<std::string> lines = {"ABCDEFGHIJ", "KLMNO", "PQ"};
    const std::vector<double> starts = {-0.5, 0.5, 0.6};
    using Shown = std::vector<size_t>;
    EXPECT_EQ(typedCharacters(fixedStep, lines, starts), Shown{4});  // (1/60 + 0.5) * 8
    // Line 1's start has passed while line 0 is still typing: it waits.
    EXPECT_EQ(typedCharacters(0.7, lines, starts), Shown{9});
    // Line 0 complete (n = 10 is its length: it still holds the next line back).
    EXPECT_EQ(typedCharacters(0.75, lines, starts), Shown{10});
    // Then line 1 already shows (t - start) * 8 characters.
    EXPECT_EQ(typedCharacters(0.9, lines, starts), (Shown{10, 3}));
    EXPECT_EQ(typedCharacters(-1.0, lines, starts), Shown{});
}

TEST_F(ScreenFlow, StoryTicksForEveryTypedLetterButNotForSpaces)
{
    auto* intro = static_cast<IntroScreen*>(screen(Intro));
    const auto savedLines = intro->storyLines;
    const auto savedStarts = intro->startTimes;
    intro->storyLines = {"AB CD"};
    intro->startTimes = {0.0};
    intro->introTime = 0.0;
    effectMixer = EffectMixer{};
    const uint32_t tick = 1u << unsigned(SoundEffect::StoryTick);
    int ticks = 0;
    for (int step = 0; step < 60; ++step) {  // one second: all five characters typed
        intro->update();
        ticks += (effectMixer.requested & tick) != 0;
        effectMixer.requested = 0;
    }
    EXPECT_EQ(ticks, 4);
    intro->storyLines = savedLines;
    intro->startTimes = savedStarts;
}

TEST_F(ScreenFlow, StoryLinesFitTheirTime)
{
    ASSERT_EQ(storyText.size(), 9u);
    ASSERT_EQ(storyStartTimes.size(), 9u);
    for (size_t i = 0; i < storyText.size(); ++i) {
        const std::string& line = storyText[i];
        EXPECT_LE(line.size(), 48u) << line;
        EXPECT_EQ(line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ "), std::string::npos) << line;
        // Typed out before the next line starts (or before the intro ends), so no line waits.
        const double next = i + 1 < storyText.size() ? storyStartTimes[i + 1] : 46.0;
        EXPECT_LE(storyStartTimes[i] + double(line.size()) / 8.0, next) << line;
    }
}
