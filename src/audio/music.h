// Music playback: the two tracks, the screens' selection and the per-step feed.
#pragma once
#include <cstdint>

// 0 none, 1 the intro track, 2 the game track; any other value counts as none.
extern uint32_t musicSelection;

// Start-up step: decodes "zombiegame.mp3" (looping) and "intro.mp3" (from its start).
void loadMusicTracks();
// The last action of every step: writes the next piece of the selected track to the ring.
void feedMusic();
