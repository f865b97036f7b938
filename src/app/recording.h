// Input recording and playback: the key changes of each game step, kept in memory as the
// Recording and in "recording.json5". Record mode notes them while a person plays; Playback
// applies them step for step instead of the keyboard, so the recorded game unfolds exactly.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class JsonValue;

struct RecordedFrame {
    uint64_t frame = 0;  // game step, counted from 0 at the first game step
    // The keys whose state changed in that step, each at most once, in the order first noted.
    std::vector<std::pair<int32_t, uint32_t>> newKeyStates;

    // Sets the key's state, replacing an earlier entry for the same key.
    void set(int32_t key, uint32_t state);
};

using Recording = std::vector<RecordedFrame>;

// The process's recording, read from "recording.json5" during static initialisation unless
// the build records.
extern Recording recording;
extern uint64_t frameCounter;    // game steps run so far in Record or Playback mode
extern uint64_t playbackCursor;  // index of the next frame to apply

// The file's name in the working directory.
inline constexpr const char* recordingFileName = "recording.json5";

// Builds a Recording from a parsed file. Elements that are not objects, or lack an integer
// "frame" or an array "newKeyStates", and entries without integer "key" and "state", are
// skipped.
Recording recordingFromJson(const JsonValue& root);
JsonValue recordingToJson(const Recording& frames);

// Reads the file (an empty Recording for a missing or empty file, and in Record mode).
Recording loadRecording();

// Writes the recording to "recording.json5": to a temporary file beside it, renamed into place,
// so an interrupted save leaves the old file whole. Reports a failure on the debug output and
// returns false.
bool saveRecording();
bool saveRecordingTo(const Recording& frames, const std::string& path);

// The recording hook of a game step in Record mode: a frame is begun, each key change noted
// during sampling, and the frame kept when it holds at least one change.
void beginRecordedFrame();
void noteKeyChange(int32_t key, uint32_t state);
void endRecordedFrame();

// The playback step of a game step in Playback mode: applies the frame recorded for this step
// number; after the last frame, playback ends on the game-over screen and the key table is
// emptied.
void playbackStep();
