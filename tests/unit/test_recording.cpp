// The recording file's read and write, the recording hook and the playback step.
#include "base/keys.h"
#include "app/recording.h"
#include "base/timing.h"
#include "data/json5_reader.h"
#include "platform/platform.h"
#include "screens/screen.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {
using Changes = std::vector<std::pair<int32_t, uint32_t>>;

// Recording, key states, counters and step mode are globals shared by the tests here, so they are
// put back to a known state before each one.
class RecordingTest : public ::testing::Test {
protected:
    // The tests look screens up in screenTable, so the screens are created once before the first
    // of them runs.
    static void SetUpTestSuite() { createScreens(); }
    void SetUp() override
    {
        recording.clear();
        keyStates.clear();
        frameCounter = playbackCursor = 0;
        timeStepMode = TimeStepMode::Playback;
        // The process id and test name keep the folders apart when several tests run at the same
        // time.
        dir = std::filesystem::temp_directory_path() /
              ("korvantide-recording-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
        // Tests switch the mode, and the end of playback does too, so the build's own mode is put
        // back for whatever runs next in this process.
        timeStepMode = buildTimeStepMode;
    }
    std::filesystem::path dir;
};
} // namespace

TEST_F(RecordingTest, WritesTheLayoutAndReadsItBack)
{
    const std::string path = (dir / "recording.json5").string();
    // The nested braces read as frame 3 with one change, key 5 to state 3. The save goes through a
    // ".saving" file beside the target, which must be gone once it succeeds.
    ASSERT_TRUE(saveRecordingTo({{3, {{5, 3}}}}, path));
    EXPECT_EQ(readTestFile(path), oneKeyChangeRecordingText);
    EXPECT_FALSE(std::filesystem::exists(path + ".saving"));

    Recording frames = {{3, {{5, 3}}}, {7, {{88, 3}, {32, 2}}}};
    ASSERT_TRUE(saveRecordingTo(frames, path));
    const std::string text = readTestFile(path);
    Recording back = recordingFromJson(loadJsonFile(path));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].frame, 7u);
    EXPECT_EQ(back[1].newKeyStates, (Changes{{88, 3}, {32, 2}}));
    // Saving what was read gives the same bytes.
    ASSERT_TRUE(saveRecordingTo(back, path));
    EXPECT_EQ(readTestFile(path), text);
}

TEST_F(RecordingTest, ReadingSkipsMalformedPartsAndLetsLaterEntriesWin)
{
    // Entry 0 names key 88 twice, and the later state 2 replaces 3 without adding a second pair;
    // its change for key 90 has no state and is dropped alone, not with the entry. In entry 4 the
    // key 4294967384 is 2^32 + 88, which becomes 88.
    const char* text = R"([
        {frame: 5, newKeyStates: [{key: 88, state: 3}, {key: 88, state: 2}, {key: 90}]},
        7,
        {newKeyStates: []},
        {frame: 9, newKeyStates: 4},
        {frame: 12, newKeyStates: [{key: "x", state: 3}, {key: 4294967384, state: 3}]},
        {frame: 20, newKeyStates: []},
    ])";
    std::vector<std::string> problems;
    Recording frames = recordingFromJson(parseJsonText(text), &problems);
    // Entries 0, 4 and 5 survive. A bad key change costs only itself, while a bad "frame" or
    // "newKeyStates" costs the whole entry.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].frame, 5u);
    EXPECT_EQ(frames[0].newKeyStates, (Changes{{88, 2}}));
    EXPECT_EQ(frames[1].newKeyStates, (Changes{{88, 3}}));  // low 32 bits of the key
    EXPECT_TRUE(frames[2].newKeyStates.empty());              // kept, though empty
    // Every part left out is reported, by its place in the file.
    const std::string shape = " skipped: not an object with an integer \"frame\" and an array \"newKeyStates\"";
    // Indices count from 0 over everything in the file, skipped parts included, so a message
    // points at the right place even after earlier skips.
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "recording.json5: entry 0: key change 2 skipped: not an object with an integer \"key\" and \"state\"",
                            "recording.json5: entry 1" + shape, "recording.json5: entry 2" + shape,
                            "recording.json5: entry 3" + shape,
                            "recording.json5: entry 4: key change 0 skipped: not an object with an integer \"key\" and \"state\"",
                        }));
    // The messages are appended to the list passed in, so the new one is at the back, after those
    // from the first read.
    EXPECT_TRUE(recordingFromJson(parseJsonText("{frame: 1}"), &problems).empty());
    EXPECT_EQ(problems.back(), "recording.json5: the root is not an array; nothing to replay");

    // A file made of damage is listed only so far, then counted.
    problems.clear();
    // Of the 30 bad entries the first 20 are listed and one closing line counts the other 10,
    // which makes 21 messages.
    std::string many = "[";
    for (int i = 0; i < 30; ++i) many += "7, ";
    recordingFromJson(parseJsonText(many + "]"), &problems);
    ASSERT_EQ(problems.size(), 21u);
    EXPECT_EQ(problems.back(), "recording.json5: 10 more skipped, not listed");
}

// A recording whose frames playback could never reach would keep the game screen up for ever:
// such entries are skipped and reported at load, and playback ends after the last entry kept.
TEST_F(RecordingTest, UnreachableFramesAreSkippedAndPlaybackEnds)
{
    // Each case has exactly one bad entry, so the report is a single line and the kept frames are
    // the rest.
    struct Case {
        const char* what;
        std::string frames;  // the "frame" numbers, in file order
        std::vector<uint64_t> kept;
        std::string report;
    };
    // The limit of 5184000 is 24 * 60 * 60 seconds at 60 steps each. In "5, 3, 8" the skipped 3
    // does not become the new mark: 8 is compared with 5 and kept.
    const std::vector<Case> cases = {
        {"beyond a day of steps", "2, 9223372036854775807", {2},
         "entry 1 skipped: frame 9223372036854775807 is beyond a day of steps (5184000)"},
        {"negative", "-1, 3", {3}, "entry 0 skipped: frame -1 is negative"},
        {"out of order", "5, 3, 8", {5, 8}, "entry 1 skipped: frame 3 does not come after frame 5 of the entry before"},
        {"the same frame twice", "4, 4", {4}, "entry 1 skipped: frame 4 does not come after frame 4 of the entry before"},
    };
    // loadRecording takes no path and finds the file by its bare name, so the test has to work
    // from its own folder. The working directory belongs to the whole process, and it is put back
    // before TearDown removes that folder.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    for (const Case& c : cases) {
        // Builds an array with one entry per number, each with the same key change. The stream
        // that writes it is a temporary, so the file is flushed and closed before loadRecording
        // opens it.
        std::string text = "[";
        std::istringstream numbers(c.frames);
        for (std::string number; std::getline(numbers, number, ',');)
            text += "{frame: " + number + ", newKeyStates: [{key: 88, state: 3}]},";
        { std::ofstream(recordingFileName) << text << "]"; }
        testing::internal::CaptureStderr();
        recording = loadRecording();
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(report, "korvantide: recording.json5: " + c.report + "\n") << c.what;
        std::vector<uint64_t> kept;
        for (const RecordedFrame& frame : recording) kept.push_back(frame.frame);
        EXPECT_EQ(kept, c.kept) << c.what;

        // The previous case's playback left the game screen and the playback mode, so both are set
        // again for this one.
        frameCounter = playbackCursor = 0;
        timeStepMode = TimeStepMode::Playback;
        currentScreen = screenTable.at(Game);
        uint64_t steps = 0;
        // The bound of 100 steps makes a playback that never ends fail the test instead of hanging
        // it.
        while (currentScreen == screenTable.at(Game) && steps < 100) {
            playbackStep();
            ++steps;
        }
        EXPECT_EQ(currentScreen, screenTable.at(GameOver)) << c.what;
        // Steps count from 0, so the entry for frame 8 is applied in the ninth step.
        EXPECT_EQ(steps, c.kept.back() + 1) << c.what << ": playback ends in the step of the last entry kept";
    }
    // A missing file is an empty recording, and nothing to report.
    std::filesystem::remove(recordingFileName);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(loadRecording().empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::filesystem::current_path(previous);
}

TEST_F(RecordingTest, AFailedSaveIsReportedWithItsReasonAndKeepsTheOldFile)
{
    const std::string path = (dir / "recording.json5").string();
    { std::ofstream(path) << "[]"; }
    // A folder in the temporary's place makes opening it for writing fail whatever the user's
    // permissions are, so the test also holds when run as root.
    std::filesystem::create_directory(path + ".saving");  // the temporary cannot be written
    testing::internal::CaptureStderr();
    EXPECT_FALSE(saveRecordingTo({{1, {{88, 3}}}}, path));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "korvantide: cannot write the recording to " + path + ".saving: Is a directory\n");
    EXPECT_EQ(readTestFile(path), "[]");
    // Saving does not create a missing parent folder; it fails with the system's reason.
    const std::string missing = (dir / "missing" / "recording.json5").string();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(saveRecordingTo({}, missing));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "korvantide: cannot write the recording to " + missing + ".saving: No such file or directory\n");
}

// The saved file survives a crash right after the save: its data is synced before the rename
// makes it the recording, and the folder (its new entry) after. A failed sync keeps the old file.
TEST_F(RecordingTest, SavingSyncsTheFileBeforeTheRenameAndTheFolderAfter)
{
    // The replacement hook below captures nothing, so what it reads and records lives in statics.
    // These outlast one run of the test, which is why syncs is cleared before use.
    static std::vector<std::pair<std::string, std::string>> syncs;  // path, recording's text then
    static std::string recordingPath;
    static bool failing = false;
    recordingPath = (dir / "recording.json5").string();
    { std::ofstream(recordingPath) << "[]"; }
    // The whole platform table is copied so that the real hook can be put back at the end.
    const Platform saved = platform;
    // Stands in for the disk sync: it notes the path and what the recording file holds at that
    // moment, which reveals whether the rename has happened yet.
    platform.syncToDisk = [](const std::string& path, std::string& error) {
        syncs.emplace_back(path, readTestFile(recordingPath));
        if (failing) error = "cannot sync " + path + " to disk: Input/output error";
        return !failing;
    };
    syncs.clear();
    EXPECT_TRUE(saveRecordingTo({{1, {{88, 3}}}}, recordingPath));
    // While the first sync runs the recording must still read "[]", so the new data is on disk
    // under the temporary name before it takes over. By the second sync, of the folder, the text
    // has changed.
    ASSERT_EQ(syncs.size(), 2u);
    EXPECT_EQ(syncs[0].first, recordingPath + ".saving");
    EXPECT_EQ(syncs[0].second, "[]") << "the file is synced before it replaces the old one";
    EXPECT_EQ(syncs[1].first, dir.string());
    EXPECT_NE(syncs[1].second, "[]") << "the folder is synced after the rename";

    // With the sync refusing, the save must stop before the rename: the old text stays, the
    // temporary is removed and the reason reaches stderr.
    failing = true;
    const std::string before = readTestFile(recordingPath);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(saveRecordingTo({{2, {{88, 3}}}}, recordingPath));
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Input/output error"), std::string::npos) << report;
    EXPECT_EQ(readTestFile(recordingPath), before);
    EXPECT_FALSE(std::filesystem::exists(recordingPath + ".saving"));
    failing = false;
    platform = saved;
}

TEST_F(RecordingTest, RecordingKeepsOnlyStepsWithChanges)
{
    timeStepMode = TimeStepMode::Record;
    // Key changes are noted between the begin and end calls of a step. Steps 0 and 2 have none and
    // leave no entry, yet they still count, so the entries carry frames 1 and 3 and playback can
    // keep the timing.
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
    // Setting the recording directly skips the checks that loading makes. Frames 2 and 4 leave
    // gaps before and between them, to show that steps without an entry change no keys.
    recording = {{2, {{88, Pressed}}}, {4, {{88, Released}}}};
    currentScreen = screenTable.at(Game);
    playbackStep();  // step 0: nothing
    playbackStep();  // step 1: nothing
    EXPECT_EQ(keyStates.count(88), 0u);
    playbackStep();  // step 2
    EXPECT_EQ(keyStates.at(88), uint32_t(Pressed));
    // Ageing between steps turns Pressed into Held. Step 3 has no entry, so it must leave that
    // Held alone and not press the key again.
    ageKeyStates();
    playbackStep();  // step 3
    EXPECT_EQ(keyStates.at(88), uint32_t(Held));
    EXPECT_EQ(currentScreen, screenTable.at(Game));
    // Ending playback clears the key states and both counters, so the Released of frame 4 cannot
    // be seen afterwards and the next recording or playback starts from zero.
    playbackStep();  // step 4 applies the last frame and ends playback
    EXPECT_EQ(currentScreen, screenTable.at(GameOver));
    EXPECT_EQ(timeStepMode, TimeStepMode::Variable);
    EXPECT_TRUE(keyStates.empty());
    EXPECT_EQ(frameCounter, 0u);
    EXPECT_EQ(playbackCursor, 0u);
}

TEST_F(RecordingTest, NonIncreasingFramesNeverEndPlayback)
{
    // Frame 3 is applied in step 3 and moves the cursor to the second entry, whose frame 1 has
    // already gone by. The cursor then waits there for good, which is why loading drops entries
    // out of order.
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
