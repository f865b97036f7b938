// Devices without hardware. The null device consumes one period of frames every period by the
// monotonic clock, so that the music clock runs on when no real device opens. The capture
// device is a null device for tests that keeps every frame it was handed; it is either paced
// by the clock like the null device or played only when a test says so (captureConsume).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/audio_device.h"

extern const AudioDeviceOps nullAudioDevice;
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
