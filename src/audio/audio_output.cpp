// Placeholder until the audio output lands.
#include "audio/audio_output.h"

void startAudio() {}
void stopAudio() {}
