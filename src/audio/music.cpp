// Placeholder until music playback lands.
#include "audio/music.h"

uint32_t musicSelection = 0;

void loadMusicTracks() {}
void feedMusic() {}
