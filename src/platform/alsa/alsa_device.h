// The ALSA sound device: "default" (which reaches PipeWire or PulseAudio on a desktop), stereo
// float at 48 kHz, woken through the device's poll descriptors and the wake event.
#pragma once
#include <cstdint>

#include "platform/audio_device.h"

extern const AudioDeviceOps alsaAudioDevice;

// Underruns the open stream has recovered from (0 without a stream); for benchmarks.
uint64_t alsaUnderruns(AudioStream* stream);
// Times the audio thread found space in the device without the device's signal.
uint64_t alsaUnsignalledWakes(AudioStream* stream);
// Frames the device would not take when they were handed over (it was fuller than it said).
uint64_t alsaDroppedFrames(AudioStream* stream);
// Frames handed to the device and not yet heard (snd_pcm_delay, the sound server's latency
// included); 0 when it cannot be had. Call it on the audio thread only.
uint32_t alsaDelayFrames(AudioStream* stream);
// The period and buffer the device granted, in frames.
uint32_t alsaPeriodFrames(AudioStream* stream);
