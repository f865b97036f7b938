// Recording and playback of the game screen's key changes.
#include "app/recording.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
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

Recording recordingFromJson(const JsonValue& root)
{
    Recording frames;
    // A root of another kind than an array has no elements, so the recording stays empty.
    for (const JsonValue& element : root.elements) {
        if (element.kind != JsonObject) continue;
        const JsonValue* frame = element.find("frame");
        const JsonValue* changes = element.find("newKeyStates");
        if (!frame || frame->kind != JsonInt || !changes || changes->kind != JsonArray) continue;
        RecordedFrame recorded;
        recorded.frame = uint64_t(frame->intValue);
        for (const JsonValue& entry : changes->elements) {
            const JsonValue* key = entry.find("key");
            const JsonValue* state = entry.find("state");
            if (entry.kind != JsonObject || !key || key->kind != JsonInt || !state ||
                state->kind != JsonInt)
                continue;
            // Keys and states are the low 32 bits of their numbers.
            recorded.set(int32_t(uint32_t(uint64_t(key->intValue))), uint32_t(uint64_t(state->intValue)));
        }
        frames.push_back(std::move(recorded));
    }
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
    return recordingFromJson(loadJsonFile(recordingFileName));
}

bool saveRecordingTo(const Recording& frames, const std::string& path)
{
    const std::string text = jsonText(recordingToJson(frames), "  ");
    const std::string temporary = path + ".saving";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), std::streamsize(text.size()));
        out.flush();
        if (!out) {
            debugLine("korvantide: cannot write the recording to %s\n", temporary.c_str());
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        debugLine("korvantide: cannot save the recording as %s: %s\n", path.c_str(),
                  error.message().c_str());
        std::filesystem::remove(temporary, error);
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
