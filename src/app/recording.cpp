// Temporary: the recording hooks without file input and output (the JSON reader is landing).
#include "app/recording.h"
#include "app/keyboard.h"
#include "app/timing.h"
#include "screens/screen.h"

Recording recording;
uint64_t frameCounter = 0;
uint64_t playbackCursor = 0;
namespace { RecordedFrame pendingFrame; }
void RecordedFrame::set(int32_t key, uint32_t state)
{
    for (auto& entry : newKeyStates) if (entry.first == key) { entry.second = state; return; }
    newKeyStates.emplace_back(key, state);
}
bool saveRecording() { return false; }
void beginRecordedFrame() { pendingFrame = RecordedFrame{}; pendingFrame.frame = frameCounter++; }
void noteKeyChange(int32_t key, uint32_t state) { pendingFrame.set(key, state); }
void endRecordedFrame() { if (!pendingFrame.newKeyStates.empty()) recording.push_back(std::move(pendingFrame)); }
void playbackStep()
{
    const uint64_t step = frameCounter++;
    if (playbackCursor < recording.size() && recording[playbackCursor].frame == step) {
        for (const auto& [key, state] : recording[playbackCursor].newKeyStates) keyStates[key] = state;
        ++playbackCursor;
    }
    if (playbackCursor == recording.size()) {
        timeStepMode = Variable; frameCounter = 0; playbackCursor = 0;
        switchToScreen(GameOver); keyStates.clear();
    }
}
