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

// Recorded frames lie within a day of steps at 60 per second; a later frame number can only
// come from a damaged or hand-edited file, and playback would never reach it.
inline constexpr uint64_t maxRecordedFrame = 24ull * 60 * 60 * 60;

// Builds a Recording from a parsed file. Skipped: elements that are not objects, or lack an
// integer "frame" or an array "newKeyStates"; entries without integer "key" and "state"; and
// elements that playback could never reach, so that a replay always ends after the last
// element kept: a negative frame, one beyond maxRecordedFrame, or one not greater than the
// frame kept before it. With `problems` given, each skip adds a line (at most a few dozen,
// then one that counts the rest).
Recording recordingFromJson(const JsonValue& root, std::vector<std::string>* problems = nullptr);
JsonValue recordingToJson(const Recording& frames);

// Reads the file (an empty Recording for a missing or empty file, and in Record mode). A file
// that cannot be read or parsed, and every element skipped, is reported on the debug output.
Recording loadRecording();

// Writes the recording to "recording.json5": to a temporary file beside it, synced to disk,
// renamed into place, and the folder synced, so that neither an interrupted save nor a crash
// right after it leaves a damaged or missing file. Reports a failure on the debug output with
// the reason and returns false.
bool saveRecording();
bool saveRecordingTo(const Recording& frames, const std::string& path);

// The recording hook of a game step in Record mode: a frame is begun, each key change noted
// during sampling, and the frame kept when it holds at least one change.
void beginRecordedFrame();
void noteKeyChange(int32_t key, uint32_t state);
void endRecordedFrame();
// Appends the frame after the game step that ended the game in the player's death, with no key
// change: playback ends in the step that applies the last frame, and this one lies beyond the
// death, so the replay runs through the death as the recorded game did.
void recordDeathFrame();

// The playback step of a game step in Playback mode: applies the frame recorded for this step
// number; after the last frame, playback ends on the game-over screen and the key table is
// emptied.
void playbackStep();
