// Placeholder until the sound back-ends land: no device, no decoder.
#include "platform/linux.h"

void installAudioBackends() {}
