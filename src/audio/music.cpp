// Music playback and mixing: the per-step feed and the mono-to-stereo mix.
#include "audio/music.h"

#include <cstring>
#include <thread>

#include "audio/audio_output.h"
#include "audio/effects.h"

Sound introTrack;
Sound gameTrack;
MusicSelection musicSelection = MusicSelection::None;

namespace {
// Decoding is the longest part of start-up; it runs beside the rest and is joined at the step
// where the tracks are needed. Each thread writes only its own sound until it is joined.
std::thread gameDecoder;
std::thread introDecoder;
Sound decodedGame;
Sound decodedIntro;
} // namespace

void startDecodingMusicTracks()
{
    if (gameDecoder.joinable() || introDecoder.joinable()) return;
    gameDecoder = std::thread([] { decodedGame = decodeMp3("zombiegame.mp3"); });
    introDecoder = std::thread([] { decodedIntro = decodeMp3("intro.mp3"); });
    startLoadingEffects();
}

void loadMusicTracks()
{
    startDecodingMusicTracks();
    gameDecoder.join();
    introDecoder.join();
    gameTrack = decodedGame;
    gameTrack.looping = true;
    introTrack = decodedIntro;
    introTrack.playPosition = 0;
    decodedGame = Sound{};
    decodedIntro = Sound{};
    finishLoadingEffects();
}

void finishDecodingMusicTracks()
{
    if (gameDecoder.joinable()) gameDecoder.join();
    if (introDecoder.joinable()) introDecoder.join();
    abandonLoadingEffects();
}

void feedMusic(AudioOutput& out)
{
    const WriteWindow window = beginWrite(out);
    if (window.frameLimit > 0)
        std::memset(window.destination, 0, size_t(window.frameLimit) * out.mixFormat.blockAlign);
    Sound* track = musicSelection == MusicSelection::Intro ? &introTrack
                   : musicSelection == MusicSelection::Game ? &gameTrack
                                                             : nullptr;
    if (track) {
        // The frames played move the track with the device's clock (silence included); a kept
        // part longer or shorter than at the last feed moves the start of this run with it, so
        // that the run goes on from the frames that stay in the ring without a skip or repeat.
        const int64_t advance = int64_t(window.framesPlayed) + window.keptChange;
        track->playPosition += uint64_t(advance > 0 ? advance : 0);
        if (track->looping) {
            // An empty looping track (a failed decode) cannot wrap; it stays silent.
            track->playPosition = track->frameCount > 0 ? track->playPosition % track->frameCount : 0;
        } else if (track->playPosition > track->frameCount) {
            track->playPosition = track->frameCount;
        }
        mixSound(window.destination, window.frameLimit, 1.0f, *track);
    }
    mixEffects(out, window);
    // Silence is queued too, so that the device keeps being fed.
    commitWrite(out, window.frameLimit);
}

void feedMusic() { feedMusic(audioOutput); }

void mixSound(float* destination, uint64_t frames, float volume, const Sound& sound)
{
    if (sound.frameCount == 0) return;
    uint64_t p = sound.playPosition;
    if (sound.looping && p > sound.frameCount) p %= sound.frameCount;
    const float scale = 3.0517578e-5f;  // 1/32768
    // Runs up to the track's end, so that the inner loop has no branch.
    while (frames > 0) {
        if (p >= sound.frameCount) {
            if (!sound.looping) return;  // the rest of the frames stay as they are
            p = 0;
        }
        const uint64_t run = frames < sound.frameCount - p ? frames : sound.frameCount - p;
        const int16_t* source = sound.samples + p;
        // Blocks of a fixed eight frames, which the compiler turns into vector code at -O2;
        // the frames past the last whole block go one by one. Same operations either way.
        const uint64_t blocks = run / 8;
        for (uint64_t b = 0; b < blocks; ++b) {
            const int16_t* in = source + 8 * b;
            float* out = destination + 16 * b;
            for (int i = 0; i < 8; ++i) {
                const float v = float(in[i]) * scale * volume;
                out[2 * i] += v;
                out[2 * i + 1] += v;
            }
        }
        for (uint64_t i = 8 * blocks; i < run; ++i) {
            const float v = float(source[i]) * scale * volume;
            destination[2 * i] += v;
            destination[2 * i + 1] += v;
        }
        destination += 2 * run;
        frames -= run;
        p += run;
    }
}
