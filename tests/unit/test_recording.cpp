// The recording file's read and write, the recording hook and the playback step.
#include "base/keys.h"
#include "app/recording.h"
#include "base/timing.h"
#include "data/json5_reader.h"
#include "screens/screen.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {
using Changes = std::vector<std::pair<int32_t, uint32_t>>;

class RecordingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { createScreens(); }
    void SetUp() override
    {
        recording.clear();
        keyStates.clear();
        frameCounter = playbackCursor = 0;
        timeStepMode = TimeStepMode::Playback;
        dir = std::filesystem::temp_directory_path() /
              ("korvantide-recording-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
        timeStepMode = buildTimeStepMode;
    }
    std::filesystem::path dir;
};
} // namespace

TEST_F(RecordingTest, WritesTheLayoutAndReadsItBack)
{
    const std::string path = (dir / "recording.json5").string();
    ASSERT_TRUE(saveRecordingTo({{3, {{5, 3}}}}, path));
    EXPECT_EQ(readFileBytes(path), oneKeyChangeRecordingText);
    EXPECT_FALSE(std::filesystem::exists(path + ".saving"));

    Recording frames = {{3, {{5, 3}}}, {7, {{88, 3}, {32, 2}}}};
    ASSERT_TRUE(saveRecordingTo(frames, path));
    const std::string text = readFileBytes(path);
    Recording back = recordingFromJson(loadJsonFile(path));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].frame, 7u);
    EXPECT_EQ(back[1].newKeyStates, (Changes{{88, 3}, {32, 2}}));
    // Saving what was read gives the same bytes.
    ASSERT_TRUE(saveRecordingTo(back, path));
    EXPECT_EQ(readFileBytes(path), text);
}

TEST_F(RecordingTest, ReadingSkipsMalformedPartsAndLetsLaterEntriesWin)
{
    const char* text = R"([
        {frame: 5, newKeyStates: [{key: 88, state: 3}, {key: 88, state: 2}, {key: 90}]},
        7,
        {newKeyStates: []},
        {frame: 9, newKeyStates: 4},
        {frame: 12, newKeyStates: [{key: "x", state: 3}, {key: 4294967384, state: 3}]},
        {frame: 20, newKeyStates: []},
    ])";
    Recording frames = recordingFromJson(parseJsonText(text));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].frame, 5u);
    EXPECT_EQ(frames[0].newKeyStates, (Changes{{88, 2}}));
    EXPECT_EQ(frames[1].newKeyStates, (Changes{{88, 3}}));  // low 32 bits of the key
    EXPECT_TRUE(frames[2].newKeyStates.empty());              // kept, though empty
    EXPECT_TRUE(recordingFromJson(parseJsonText("{frame: 1}")).empty());
}

TEST_F(RecordingTest, AFailedSaveIsReportedAndKeepsTheOldFile)
{
    const std::string path = (dir / "recording.json5").string();
    { std::ofstream(path) << "[]"; }
    std::filesystem::create_directory(path + ".saving");  // the temporary cannot be written
    EXPECT_FALSE(saveRecordingTo({{1, {{88, 3}}}}, path));
    EXPECT_EQ(readFileBytes(path), "[]");
    EXPECT_FALSE(saveRecordingTo({}, (dir / "missing" / "recording.json5").string()));
}

TEST_F(RecordingTest, RecordingKeepsOnlyStepsWithChanges)
{
    timeStepMode = TimeStepMode::Record;
    for (int step = 0; step < 4; ++step) {
        beginRecordedFrame();
        if (step == 1) noteKeyChange(88, Pressed);
        if (step == 3) {
            noteKeyChange(88, Released);
            noteKeyChange(32, Pressed);
        }
        endRecordedFrame();
    }
    ASSERT_EQ(recording.size(), 2u);
    EXPECT_EQ(recording[0].frame, 1u);
    EXPECT_EQ(recording[1].frame, 3u);
    EXPECT_EQ(recording[1].newKeyStates, (Changes{{88, Released}, {32, Pressed}}));
}

TEST_F(RecordingTest, PlaybackAppliesFramesAndEndsInTheLastOne)
{
    recording = {{2, {{88, Pressed}}}, {4, {{88, Released}}}};
    currentScreen = screenTable.at(Game);
    playbackStep();  // step 0: nothing
    playbackStep();  // step 1: nothing
    EXPECT_EQ(keyStates.count(88), 0u);
    playbackStep();  // step 2
    EXPECT_EQ(keyStates.at(88), uint32_t(Pressed));
    ageKeyStates();
    playbackStep();  // step 3
    EXPECT_EQ(keyStates.at(88), uint32_t(Held));
    EXPECT_EQ(currentScreen, screenTable.at(Game));
    playbackStep();  // step 4 applies the last frame and ends playback
    EXPECT_EQ(currentScreen, screenTable.at(GameOver));
    EXPECT_EQ(timeStepMode, TimeStepMode::Variable);
    EXPECT_TRUE(keyStates.empty());
    EXPECT_EQ(frameCounter, 0u);
    EXPECT_EQ(playbackCursor, 0u);
}

TEST_F(RecordingTest, NonIncreasingFramesNeverEndPlayback)
{
    recording = {{3, {{88, Pressed}}}, {1, {{88, Released}}}};
    currentScreen = screenTable.at(Game);
    for (int step = 0; step < 50; ++step) {
        playbackStep();
        ageKeyStates();
    }
    EXPECT_EQ(currentScreen, screenTable.at(Game));
    EXPECT_EQ(keyStates.at(88), uint32_t(Held));  // the last replayed Pressed, aged
    EXPECT_EQ(playbackCursor, 1u);
}
