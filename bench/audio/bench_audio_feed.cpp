// The per-step cost of the music feed: beginWrite, zeroing and mixing the look-ahead run of the
// looping game track, commitWrite; against a mapped ring with no audio thread, the device's
// claims simulated by moving readPos as a 60 Hz step would. Then the same with sound effects
// on top, at the voice cap: the steady case (a new 0.9 s effect every seventh step, so that
// about eight play at once) and the worst one (all eight voices new at every step, each mixed
// into the whole half-second run and into the kept part). At 60 steps a second, 2 % of one
// core is 333 us per step. First, the copy of a run into the ring alone.
#include <benchmark/benchmark.h>

#include <mutex>
#include <vector>

#include "audio/audio_output.h"
#include "audio/effects.h"
#include "audio/music.h"
#include "platform/posix/posix_services.h"

namespace {

void feed(benchmark::State& state, int newEffectEvery, int effectsPerRequest)
{
    AudioOutput out;
    if (!mapRing(out, &posixMirrorMemory)) {
        state.SkipWithError("cannot map the ring");
        return;
    }
    out.deviceBufferBytes = 1920 * 8;  // the adaptive device's first fill target, 40 ms
    out.periodBytes = 240 * 8;
    std::vector<int16_t> samples(48000 * 60);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i * 7919) % 65536 - 32768);
    gameTrack = Sound{samples.data(), samples.size(), 0, true};
    musicSelection = MusicSelection::Game;
    std::vector<int16_t> effect(43200);
    for (size_t i = 0; i < effect.size(); ++i) effect[i] = int16_t((i * 104729) % 20000 - 10000);
    for (size_t e = 0; e < effectVoiceCap; ++e) effectSounds[e] = Sound{effect.data(), effect.size(), 0, false};
    effectMixer = EffectMixer{};
    uint64_t step = 0, next = 0;
    size_t voices = 0;
    for (auto _ : state) {
        // 800 frames played since the last step, as the audio thread would have claimed them.
        {
            std::lock_guard<PriorityMutex> guard(out.lock);
            out.readPos += 800 * 8;
            out.committedEnd = out.readPos.load();
            out.claimedEnd = out.readPos.load();
            out.framesPlayed += 800;
        }
        if (newEffectEvery > 0 && step % uint64_t(newEffectEvery) == 0)
            for (int k = 0; k < effectsPerRequest; ++k) playEffect(SoundEffect(next++ % effectVoiceCap));
        feedMusic(out);
        voices += effectMixer.voiceCount;
        ++step;
    }
    state.counters["frames per feed"] = double(out.mixFormat.framesPerSecond / feedAheadDivisor);
    state.counters["voices"] = step ? double(voices) / double(step) : 0.0;
    musicSelection = MusicSelection::None;
    gameTrack = Sound{};
    for (size_t e = 0; e < effectVoiceCap; ++e) effectSounds[e] = Sound{};
    effectMixer = EffectMixer{};
    unmapRing(out);
}

// beginWrite and commitWrite alone: the copy of a whole half-second run into the ring, which
// commitWrite makes under the ring's lock. It is the longest the audio thread can wait for the
// lock (the lock lends the main thread its priority meanwhile).
void commitOneRun(benchmark::State& state)
{
    AudioOutput out;
    if (!mapRing(out, &posixMirrorMemory)) {
        state.SkipWithError("cannot map the ring");
        return;
    }
    out.deviceBufferBytes = 1920 * 8;
    out.periodBytes = 240 * 8;
    for (auto _ : state) {
        {
            std::lock_guard<PriorityMutex> guard(out.lock);
            out.readPos += 800 * 8;
            out.committedEnd = out.readPos.load();
            out.claimedEnd = out.readPos.load();
        }
        const WriteWindow window = beginWrite(out);
        commitWrite(out, window.frameLimit);
    }
    state.counters["bytes copied"] = double(out.mixFormat.framesPerSecond / feedAheadDivisor * 8);
    unmapRing(out);
}

void feedOneStep(benchmark::State& state) { feed(state, 0, 0); }
void feedWithEffectsSteady(benchmark::State& state) { feed(state, 7, 1); }
void feedWithEffectsWorst(benchmark::State& state) { feed(state, 1, int(effectVoiceCap)); }

} // namespace

BENCHMARK(commitOneRun)->Unit(benchmark::kMicrosecond);
BENCHMARK(feedOneStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(feedWithEffectsSteady)->Unit(benchmark::kMicrosecond);
BENCHMARK(feedWithEffectsWorst)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
