// Recording and playback of the game screen's key changes.
#include "app/recording.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/keys.h"
#include "base/timing.h"
#include "data/json5_reader.h"
#include "data/json_value.h"
#include "data/json_writer.h"
#include "platform/platform.h"
#include "screens/screen.h"

Recording recording = loadRecording();
uint64_t frameCounter = 0;
uint64_t playbackCursor = 0;

namespace {
RecordedFrame pendingFrame;  // the frame being recorded in this step

// Lines reported for one file before the rest are only counted.
constexpr size_t maxReportedSkips = 20;

// Collects the skip reports of one load: the first maxReportedSkips lines, then a count.
struct SkipReport {
    std::vector<std::string>* lines;
    size_t count = 0;

    void add(const std::string& line)
    {
        if (lines && count++ < maxReportedSkips) lines->push_back(std::string(recordingFileName) + ": " + line);
    }
    void finish()
    {
        if (lines && count > maxReportedSkips)
            lines->push_back(std::string(recordingFileName) + ": " + std::to_string(count - maxReportedSkips) +
                             " more skipped, not listed");
    }
};
} // namespace

void RecordedFrame::set(int32_t key, uint32_t state)
{
    for (auto& entry : newKeyStates) {
        if (entry.first == key) {
            entry.second = state;
            return;
        }
    }
    newKeyStates.emplace_back(key, state);
}

Recording recordingFromJson(const JsonValue& root, std::vector<std::string>* problems)
{
    Recording frames;
    SkipReport report{problems};
    // A root of another kind than an array has no elements, so the recording stays empty.
    if (root.kind != JsonArray && root.kind != JsonNull) report.add("the root is not an array; nothing to replay");
    for (size_t index = 0; index < root.elements.size(); ++index) {
        const JsonValue& element = root.elements[index];
        const std::string where = "entry " + std::to_string(index);
        const JsonValue* frame = element.find("frame");
        const JsonValue* changes = element.find("newKeyStates");
        if (element.kind != JsonObject || !frame || frame->kind != JsonInt || !changes || changes->kind != JsonArray) {
            report.add(where + " skipped: not an object with an integer \"frame\" and an array \"newKeyStates\"");
            continue;
        }
        // Playback steps count up from 0 and meet each number once: a frame it cannot meet
        // would keep the game screen up for ever.
        const std::string number = std::to_string(frame->intValue);
        if (frame->intValue < 0) {
            report.add(where + " skipped: frame " + number + " is negative");
            continue;
        }
        if (uint64_t(frame->intValue) > maxRecordedFrame) {
            report.add(where + " skipped: frame " + number + " is beyond a day of steps (" +
                       std::to_string(maxRecordedFrame) + ")");
            continue;
        }
        if (!frames.empty() && uint64_t(frame->intValue) <= frames.back().frame) {
            report.add(where + " skipped: frame " + number + " does not come after frame " +
                       std::to_string(frames.back().frame) + " of the entry before");
            continue;
        }
        RecordedFrame recorded;
        recorded.frame = uint64_t(frame->intValue);
        for (size_t change = 0; change < changes->elements.size(); ++change) {
            const JsonValue& entry = changes->elements[change];
            const JsonValue* key = entry.find("key");
            const JsonValue* state = entry.find("state");
            if (entry.kind != JsonObject || !key || key->kind != JsonInt || !state ||
                state->kind != JsonInt) {
                report.add(where + ": key change " + std::to_string(change) +
                           " skipped: not an object with an integer \"key\" and \"state\"");
                continue;
            }
            // Keys and states are the low 32 bits of their numbers.
            recorded.set(int32_t(uint32_t(uint64_t(key->intValue))), uint32_t(uint64_t(state->intValue)));
        }
        frames.push_back(std::move(recorded));
    }
    report.finish();
    return frames;
}

JsonValue recordingToJson(const Recording& frames)
{
    JsonValue root = JsonArray;
    for (const RecordedFrame& recorded : frames) {
        JsonValue& element = root.append();
        element.kind = JsonObject;
        JsonValue& frame = element.member("frame");
        frame.kind = JsonInt;
        frame.intValue = int64_t(recorded.frame);
        JsonValue& changes = element.member("newKeyStates");
        changes.kind = JsonArray;
        for (const auto& [key, state] : recorded.newKeyStates) {
            JsonValue& entry = changes.append();
            entry.kind = JsonObject;
            JsonValue& keyValue = entry.member("key");
            keyValue.kind = JsonInt;
            keyValue.intValue = key;
            JsonValue& stateValue = entry.member("state");
            stateValue.kind = JsonInt;
            stateValue.intValue = state;
        }
    }
    return root;
}

Recording loadRecording()
{
    if (timeStepMode == TimeStepMode::Record) return {};
    std::string problem;
    const JsonValue root = readJsonFile(recordingFileName, problem);
    // A missing file is an empty recording: playback ends at the first game step.
    std::error_code ignored;
    if (!problem.empty() && std::filesystem::exists(recordingFileName, ignored))
        debugLine("korvantide: %s\n", problem.c_str());
    std::vector<std::string> skipped;
    Recording frames = recordingFromJson(root, &skipped);
    for (const std::string& line : skipped) debugLine("korvantide: %s\n", line.c_str());
    return frames;
}

bool saveRecordingTo(const Recording& frames, const std::string& path)
{
    const std::string text = jsonText(recordingToJson(frames), "  ");
    const std::string temporary = path + ".saving";
    auto fail = [&](const std::string& what, const std::string& why) {
        debugLine("korvantide: %s: %s\n", what.c_str(), why.c_str());
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    };
    auto systemReason = [](int error) { return std::generic_category().message(error); };
    const std::string cannotWrite = "cannot write the recording to " + temporary;

    errno = 0;
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) {
        // A folder in the temporary file's place is refused for want of permission on some
        // systems; the reason that helps is that it is a folder.
        const int openError = errno;
        std::error_code ignored;
        return fail(cannotWrite, systemReason(std::filesystem::is_directory(temporary, ignored) ? EISDIR : openError));
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
    const int writeError = errno;
    // A full disk may show only when the file is closed.
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) return fail(cannotWrite, systemReason(written ? errno : writeError));

    // The data reaches the disk before the rename makes it the recording, and the folder's new
    // entry after it: a crash at any point leaves the old file or the whole new one.
    std::string error;
    if (platform.syncToDisk && !platform.syncToDisk(temporary, error))
        return fail("cannot save the recording as " + path, error);
    std::error_code renamed;
    std::filesystem::rename(temporary, path, renamed);
    if (renamed) return fail("cannot save the recording as " + path, renamed.message());
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) folder = ".";
    if (platform.syncToDisk && !platform.syncToDisk(folder.string(), error)) {
        debugLine("korvantide: saved the recording as %s, but it may not survive a crash: %s\n",
                  path.c_str(), error.c_str());
        return false;
    }
    return true;
}

bool saveRecording() { return saveRecordingTo(recording, recordingFileName); }

void beginRecordedFrame()
{
    pendingFrame = RecordedFrame{};
    pendingFrame.frame = frameCounter++;
}

void noteKeyChange(int32_t key, uint32_t state) { pendingFrame.set(key, state); }

void endRecordedFrame()
{
    if (!pendingFrame.newKeyStates.empty()) recording.push_back(std::move(pendingFrame));
}

void recordDeathFrame()
{
    RecordedFrame after;
    after.frame = frameCounter;  // already counted past the step that ended the game
    recording.push_back(std::move(after));
}

void playbackStep()
{
    const uint64_t step = frameCounter++;
    if (playbackCursor < recording.size() && recording[playbackCursor].frame == step) {
        for (const auto& [key, state] : recording[playbackCursor].newKeyStates) keyStates[key] = state;
        ++playbackCursor;
    }
    if (playbackCursor == recording.size()) {
        timeStepMode = TimeStepMode::Variable;
        frameCounter = 0;
        playbackCursor = 0;
        switchToScreen(GameOver);
        keyStates.clear();
    }
}
