// Music playback: the two tracks, the screens' selection and the per-step feed that mixes the
// selected track into the audio ring. Track positions advance by the frames the device has
// played, so the music keeps time with the device and not with the frame rate.
#pragma once
#include <cstdint>

#include "audio/sound.h"

struct AudioOutput;

extern Sound introTrack;  // "intro.mp3", from its start, once
extern Sound gameTrack;   // "zombiegame.mp3", looping, standing at its end until first selected

// Which track the feed plays. The numbers are fixed; any other value counts as None.
enum class MusicSelection : uint32_t {
    None = 0,
    Intro = 1,
    Game = 2,
};
extern MusicSelection musicSelection;

// Starts decoding "zombiegame.mp3" and "intro.mp3", each on a thread of its own, and reading
// the sound effects on a third, so that this runs while the display, the renderer and the
// assets are set up.
void startDecodingMusicTracks();

// Start-up step: waits for the decoding (starting it first when nobody did) and makes the
// tracks: the game track looping, the intro from its start; the effects are ready as well.
void loadMusicTracks();

// Waits for decoding (and the reading of the effects) that is under way and keeps nothing of
// it: for a program that ends before it needs the tracks.
void finishDecodingMusicTracks();

// The last action of every step: queues up to half a second of the selected track (or of
// silence) after the part of the ring that is kept, with the sound effects mixed on top.
void feedMusic();
void feedMusic(AudioOutput& out);

// Adds `frames` frames of the sound, from its play position, to both channels of the stereo
// float frames at destination, scaled by volume. The sound itself is not changed. A track
// that does not loop leaves the frames past its end as they are; a track with no frames adds
// nothing.
void mixSound(float* destination, uint64_t frames, float volume, const Sound& sound);
