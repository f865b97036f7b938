// The Windows audio engine's sound device: a shared-mode stream of the default render endpoint
// with event wake-up, its thread in the "Pro Audio" scheduling class. Installed by
// platform/win32/win32_platform.cpp with the null device as its fall-back.
#pragma once
#include "platform/audio_device.h"

extern const AudioDeviceOps wasapiAudioDevice;

// The shared-mode period the stream was made with, in frames; 0 for no stream.
uint32_t wasapiPeriodFrames(AudioStream* stream);
// Whether the stream is the low-latency kind (the engine's smallest period) or the ordinary one.
bool wasapiLowLatency(AudioStream* stream);
// How often the engine refused a device buffer the thread asked for (its frames were dropped).
uint64_t wasapiRefusedBuffers(AudioStream* stream);
