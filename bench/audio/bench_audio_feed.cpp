// The per-step cost of the music feed: beginWrite, zeroing and mixing the look-ahead run of the
// looping game track, commitWrite; against a mapped ring with no audio thread, the device's
// claims simulated by moving readPos as a 60 Hz step would.
#include <benchmark/benchmark.h>

#include <vector>

#include "audio/audio_output.h"
#include "audio/music.h"
#include "platform/posix/posix_services.h"

namespace {

void feedOneStep(benchmark::State& state)
{
    AudioOutput out;
    if (!mapRing(out, &posixMirrorMemory)) {
        state.SkipWithError("cannot map the ring");
        return;
    }
    out.deviceBufferBytes = 720 * 8;
    std::vector<int16_t> samples(48000 * 60);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i * 7919) % 65536 - 32768);
    gameTrack = Sound{samples.data(), samples.size(), 0, true};
    musicSelection = MusicSelection::Game;
    for (auto _ : state) {
        // 800 frames played since the last step, as the audio thread would have claimed them.
        {
            std::lock_guard<PriorityMutex> guard(out.lock);
            out.readPos += 800 * 8;
            out.committedEnd = out.readPos.load();
            out.framesPlayed += 800;
        }
        feedMusic(out);
    }
    state.counters["frames per feed"] = double(out.mixFormat.framesPerSecond / feedAheadDivisor);
    musicSelection = MusicSelection::None;
    gameTrack = Sound{};
    unmapRing(out);
}

} // namespace

BENCHMARK(feedOneStep)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
