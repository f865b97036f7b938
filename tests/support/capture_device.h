// The capture sound device for tests: a device without hardware that keeps every frame it was
// handed. It is either paced by the clock, one period of frames played every period, or
// played only when a test says so (captureConsume). Written with the standard library only.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/audio_device.h"

extern const AudioDeviceOps captureAudioDevice;

// How a capture stream opened from now on behaves.
struct CaptureSettings {
    uint32_t periodFrames = 240;  // 5 ms at 48 kHz
    uint32_t bufferFrames = 480;
    bool paced = false;           // false: frames play only through captureConsume
};
void setCaptureSettings(const CaptureSettings& settings);

// One release of the device buffer, as the device saw it.
struct CaptureRelease {
    uint32_t frames;
    bool silent;
};

// Plays up to `frames` queued frames and wakes the device's waiter, as a period would.
void captureConsume(AudioStream* stream, uint32_t frames);
// Everything handed over so far (interleaved stereo, silence as zeros) and the releases, emptied.
std::vector<float> takeCapturedSamples(AudioStream* stream);
std::vector<CaptureRelease> takeCaptureReleases(AudioStream* stream);
