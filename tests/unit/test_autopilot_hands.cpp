// The autopilot's hands keep a person's limits whatever the plan asks (each key down at least 6
// steps, 8 steps of rest before the same key goes down again, at most 6 changes in any second),
// still do what the plan wants once the limits allow, and the check of a recording catches
// every kind of slip.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/keys.h"
#include "hands.h"

namespace {

// Plays intents through the hands and keeps the key table as playback would.
struct HandsRun {
    Hands hands;
    Recording frames;
    int attacks = 0;
    int equips = 0;
    int attacksSeen = 0;  // as the game reads the keys
    int equipsSeen = 0;

    void step(const Intent& intent, int64_t at)
    {
        const HandsStep done = moveHands(hands, intent, at);
        attacks += done.attacked;
        equips += done.equipped;
        if (!done.frame.newKeyStates.empty()) {
            for (const auto& [key, state] : done.frame.newKeyStates) keyStates[key] = state;
            frames.push_back(done.frame);
        }
        attacksSeen += attackPressed();
        equipsSeen += equipPressed();
        ageKeyStates();
    }
};

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(AutopilotHands, KeepThePersonsLimitsUnderARestlessPlan)
{
    keyStates.clear();
    HandsRun run;
    uint64_t r = 12345;
    Intent intent;
    for (int64_t at = 0; at < 60 * 120; ++at) {
        // A plan that changes its mind every few steps and asks for swings and pick-ups often.
        r = r * 6364136223846793005ull + 1442695040888963407ull;
        if ((r >> 60) < 5) intent.moveX = int((r >> 20) % 3) - 1;
        if (((r >> 56) & 15) < 5) intent.moveY = int((r >> 30) % 3) - 1;
        intent.attack = ((r >> 40) & 3) == 0;
        intent.equip = ((r >> 44) & 15) == 0;
        run.step(intent, at);
    }
    EXPECT_EQ(joined(keyRuleProblems(run.frames)), "");
    EXPECT_GT(run.attacks, 100) << "swings still get through";
    EXPECT_GT(run.equips, 20);
    // The game sees a swing or pick-up exactly when the hands made one (a release of X while
    // Space is held would read as a press).
    EXPECT_EQ(run.attacksSeen, run.attacks);
    EXPECT_EQ(run.equipsSeen, run.equips);
}

TEST(AutopilotHands, WalkWhereThePlanWantsOnceTheLimitsAllow)
{
    keyStates.clear();
    HandsRun run;
    const std::vector<Intent> legs = {{1, 0}, {1, 1}, {-1, 1}, {0, -1}, {0, 0}, {-1, -1}};
    int64_t at = 0;
    for (const Intent& leg : legs) {
        for (int i = 0; i < 40; ++i) run.step(leg, at++);
        EXPECT_EQ(horizontalInput(), leg.moveX) << "step " << at;
        EXPECT_EQ(verticalInput(), leg.moveY) << "step " << at;
    }
    EXPECT_EQ(joined(keyRuleProblems(run.frames)), "");
}

TEST(AutopilotHands, SwingAsOftenAsTheLimitsAllow)
{
    // A swing wanted in every step: two key changes each, so at most three a second.
    keyStates.clear();
    HandsRun run;
    Intent intent;
    intent.attack = true;
    for (int64_t at = 0; at < 600; ++at) run.step(intent, at);
    EXPECT_EQ(joined(keyRuleProblems(run.frames)), "");
    EXPECT_EQ(run.attacksSeen, run.attacks);
    EXPECT_GE(run.attacks, 28);
    EXPECT_LE(run.attacks, 31);
}

TEST(AutopilotHands, TheCheckFindsEverySlip)
{
    auto frame = [](uint64_t at, std::vector<std::pair<int32_t, uint32_t>> changes) {
        RecordedFrame f;
        f.frame = at;
        f.newKeyStates = std::move(changes);
        return f;
    };
    struct Case {
        const char* what;
        Recording recording;
        const char* problem;  // the start of the one problem expected, or "" for none
    };
    const std::vector<Case> cases = {
        {"held 6 steps, rested 8", {frame(0, {{68, 3}}), frame(6, {{68, 2}}), frame(14, {{68, 3}})}, ""},
        {"held 5 steps", {frame(0, {{68, 3}}), frame(5, {{68, 2}})}, "frame 5, key 68: released after 5"},
        {"rested 7 steps", {frame(0, {{68, 3}}), frame(6, {{68, 2}}), frame(13, {{68, 3}})},
         "frame 13, key 68: pressed 7 steps after"},
        {"released while up", {frame(3, {{88, 2}})}, "frame 3, key 88: released while up"},
        {"pressed twice", {frame(0, {{88, 3}}), frame(9, {{88, 3}})}, "frame 9, key 88: pressed while down"},
        {"a held state", {frame(2, {{88, 1}})}, "frame 2, key 88: state 1"},
        {"seven changes in a second",
         {frame(0, {{68, 3}, {87, 3}}), frame(10, {{88, 3}, {90, 3}}), frame(20, {{68, 2}, {87, 2}}),
          frame(59, {{88, 2}})},
         "frame 59: 7 key changes"},
        {"seven changes in 61 steps", {frame(0, {{68, 3}, {87, 3}}), frame(10, {{88, 3}, {90, 3}}),
                                        frame(20, {{68, 2}, {87, 2}}), frame(60, {{88, 2}})}, ""},
        {"an empty last frame", {frame(0, {{68, 3}}), frame(100, {})}, ""},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> problems = keyRuleProblems(c.recording);
        if (std::string(c.problem).empty()) {
            EXPECT_EQ(joined(problems), "") << c.what;
        } else {
            ASSERT_EQ(problems.size(), 1u) << c.what << ":\n" << joined(problems);
            EXPECT_EQ(problems[0].rfind(c.problem, 0), 0u) << c.what << ": " << problems[0];
        }
    }
}

} // namespace
