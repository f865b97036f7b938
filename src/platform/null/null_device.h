// The null sound device: no hardware, one period of frames consumed every period by the
// monotonic clock, so that the music clock runs on when no real device opens.
#pragma once
#include "platform/audio_device.h"

extern const AudioDeviceOps nullAudioDevice;
