// Installs the sound back-ends: ALSA "default" with the clock-paced null device as its
// fall-back, mpg123 for decoding and the POSIX double mapping for the ring.
#include "platform/alsa/alsa_device.h"
#include "platform/linux.h"
#include "platform/mirror_memory.h"
#include "platform/mpg123/mpg123_decoder.h"
#include "platform/null/null_device.h"
#include "platform/platform.h"

void installAudioBackends()
{
    platform.audioDevice = &alsaAudioDevice;
    platform.fallbackAudioDevice = &nullAudioDevice;
    platform.decoder = &mpg123Decoder;
    platform.mirrorMemory = &posixMirrorMemory;
}
