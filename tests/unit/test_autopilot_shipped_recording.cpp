// The shipped recorded game still plays the game it was made from: a headless replay of the
// data folder's recording.json5 gives the summary the autopilot wrote beside it
// (recording_summary.json5), digests of the last step and of every step included. A change of the rules or of
// the level that makes the recording play another game fails here until the recording is made
// again (scripts/record-game). The game is also one worth showing: it ends in the player's
// death in the last wave after 90 to 180 seconds, with the keys a person could press.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "app/recording.h"
#include "data/json5_reader.h"
#include "hands.h"
#include "headless_assets.h"
#include "headless_game.h"
#include "replay_summary.h"
#include "world/world_registry.h"

namespace {

const char* const remake = "\nThe recording no longer plays the game it was made from (the rules or the level changed): "
                           "make it again with scripts/record-game.";

class ShippedRecording : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(chdir(KORVANTIDE_DATA_DIR), 0);
        loadHeadlessAssets("test_autopilot_shipped_recording");
        ASSERT_TRUE(readRecordingFile("test", "recording.json5", frames()));
        expected() = loadJsonFile("recording_summary.json5");
        ASSERT_TRUE(startHeadlessGame("test"));
        forEachOfKind(worldRegistry, TypeId::Arena, [](Object&) { ++arenas(); });
        const SummarisedReplay replay = replayForSummary(frames(), 1'000'000);
        result() = replay.result;
        replayed() = replaySummary(replay);
    }
    static Recording& frames() { static Recording value; return value; }
    static JsonValue& expected() { static JsonValue value; return value; }
    static JsonValue& replayed() { static JsonValue value; return value; }
    static PlayResult& result() { static PlayResult value; return value; }
    static int64_t& arenas() { static int64_t value = 0; return value; }

    static int64_t number(const char* name) { return replayed().get(name).intValue; }
};

TEST_F(ShippedRecording, ReplaysTheGameItWasMadeFrom)
{
    ASSERT_EQ(expected().kind, JsonObject) << "no recording_summary.json5 in the data folder";
    for (const char* name : {"steps", "deathStep", "arenasFinished", "zombiesKilled", "digest", "stepDigests"})
        EXPECT_TRUE(expected().contains(name)) << "the summary lacks " << name;
    std::string differences;
    for (const std::string& line : summaryDifferences(expected(), replayed())) differences += "\n  " + line;
    EXPECT_EQ(differences, "") << remake;
}

TEST_F(ShippedRecording, EndsInTheDeathAfterTheLastKeys)
{
    ASSERT_EQ(result().end, GameEnd::Died) << endLine(result()) << remake;
    const uint64_t death = result().endStep;
    ASSERT_GE(frames().size(), 2u);
    EXPECT_EQ(frames().back().frame, death + 1);
    EXPECT_TRUE(frames().back().newKeyStates.empty());
    EXPECT_LE(frames()[frames().size() - 2].frame, death);
    std::string problems;
    for (const std::string& line : keyRuleProblems(frames())) problems += "\n  " + line;
    EXPECT_EQ(problems, "") << "keys no person could press";
}

TEST_F(ShippedRecording, IsAGameWorthShowing)
{
    EXPECT_GE(number("deathStep"), 5400);
    EXPECT_LE(number("deathStep"), 10800);
    // Every wave started and all but the last beaten.
    ASSERT_GE(arenas(), 2);
    EXPECT_EQ(number("arenasActivated"), arenas());
    EXPECT_EQ(number("arenasFinished"), arenas() - 1);
    EXPECT_GE(number("playerHits"), 1);
    EXPECT_GE(number("zombiesKilled"), 10);
    // A pineapple thrown until used up, and at least three of the throws hitting.
    EXPECT_GE(number("weaponsBroken"), 1);
    EXPECT_GE(number("projectilesThrown"), 5);
    EXPECT_GE(number("projectilesHit"), 3);
}

} // namespace
