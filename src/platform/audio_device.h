// Sound device back-ends: each one a small table of operations over a stream of its own, so
// that the audio output core (audio/audio_output.cpp) holds the thread loop and the ring once.
// Every stream plays interleaved stereo 32-bit float frames at the rate it was opened with.
#pragma once
#include <cstdint>
#include <string>

// An open stream, as the operations pass it around. Each back-end derives its own record from
// it, named after the back-end: two back-ends in one program (ALSA and its null fall-back) must
// not both define a type of one name.
struct AudioStream {};

struct AudioDeviceOps {
    const char* name = "";
    // Opens a stream of stereo float frames at framesPerSecond; null when no device can be had,
    // with a one-line reason in `error`.
    AudioStream* (*open)(uint32_t framesPerSecond, std::string& error) = nullptr;
    // The device buffer's length in frames: the most that can be queued at once.
    uint32_t (*bufferFrames)(AudioStream* stream) = nullptr;
    // Starts and stops playback. Called on the audio thread.
    void (*start)(AudioStream* stream) = nullptr;
    void (*stop)(AudioStream* stream) = nullptr;
    // Blocks until the device wants data or wake() was called (an auto-reset event: one wake
    // releases one wait). False when waiting failed; the audio thread then ends.
    bool (*wait)(AudioStream* stream) = nullptr;
    // Releases the audio thread's wait. Safe from any thread.
    void (*wake)(AudioStream* stream) = nullptr;
    // Frames queued in the device and not yet played.
    uint32_t (*padding)(AudioStream* stream) = nullptr;
    // Space for `frames` frames (at most bufferFrames - padding), then hands them over; a
    // silent release plays that many frames of silence whatever the space holds.
    float* (*getBuffer)(AudioStream* stream, uint32_t frames) = nullptr;
    void (*releaseBuffer)(AudioStream* stream, uint32_t frames, bool silent) = nullptr;
    // Frees the stream. Called on the main thread after the audio thread has ended.
    void (*close)(AudioStream* stream) = nullptr;
    // Asks real-time scheduling for the calling thread (refusal is ignored) and gives it back.
    void (*enterRealtime)() = nullptr;
    void (*leaveRealtime)() = nullptr;
    // The device's period in frames: how much it plays between two wake-ups. Null: one buffer.
    uint32_t (*periodFrames)(AudioStream* stream) = nullptr;
    // Frames handed over and not yet heard, whatever the device holds them in (a sound
    // server's own buffers included). Null: padding tells. Called on the audio thread.
    uint32_t (*delayFrames)(AudioStream* stream) = nullptr;
    // Asks for a device queue of `frames` frames from now on (at most bufferFrames) and returns
    // the one in effect, which the audio thread then keeps filled. A device that has this
    // adapts its latency; null keeps the whole buffer queued.
    uint32_t (*setFillTarget)(AudioStream* stream, uint32_t frames) = nullptr;
};
