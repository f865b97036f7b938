// The audio output: device stream, double-mapped ring and the audio thread.
#pragma once

void startAudio();
void stopAudio();
