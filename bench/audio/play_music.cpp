// Plays an MP3 through the game's real audio path (platform device, ring, audio thread,
// feedMusic once per 1/60 s step) for a given time after 2.5 s of silence, then prints what
// the device reported, how soon a change of the selected track would have been heard, and how
// soon a sound effect asked for in a step is heard. It also reports every stop of a virtual
// processor by its host (steal time) during the music.
// The effect, asked for every half second, is a silent one: it takes the whole path of a real
// effect (placed in the kept part of the ring, mixed in every run) but leaves the recording
// the track alone, so that the recording can still be checked frame for frame. Its latency is
// the frames between the device's read position and the effect's first frame plus what the
// device still held at its last hand-over (snd_pcm_delay, the sound server included).
// Used by the scripts beside it: play_under_stress.sh records the result through a sound server.
//   korvantide-play-music FILE SECONDS
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <unistd.h>
#include <vector>

#include "audio/audio_output.h"
#include "audio/effects.h"
#include "audio/music.h"
#include "platform/alsa/alsa_device.h"
#include "platform/linux.h"
#include "platform/platform.h"

namespace {
// The ALSA device with two additions: after every hand-over the audio thread notes the device's
// delay (frames handed over and not yet heard), the most it holds before the next hand-over;
// and it reports, on stderr, every wait for the device over 15 ms and every hand-over over 5 ms,
// so that a gap in a recording can be told apart from a stall of ours.
AudioDeviceOps measuredDevice;
std::atomic<uint32_t> delayAfterRelease{0};
std::atomic<long long> musicStartNs{0};
std::atomic<int> stallsReported{0};  // reported from both threads

long long nowNs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

void reportSlow(const char* what, long long startNs, long long limitNs)
{
    const long long tookNs = nowNs() - startNs;
    const long long musicNs = musicStartNs.load(std::memory_order_relaxed);
    if (tookNs <= limitNs || musicNs == 0 || stallsReported.fetch_add(1) >= 20) return;
    std::fprintf(stderr, "slow %s: %.1f ms, ending %.3f s into the music\n", what, tookNs / 1e6,
                 (startNs + tookNs - musicNs) / 1e9);
}

bool waitAndMeasure(AudioStream* stream)
{
    const long long start = nowNs();
    const bool woken = alsaAudioDevice.wait(stream);
    reportSlow("wait for the device", start, 15000000);
    return woken;
}

void releaseAndMeasure(AudioStream* stream, uint32_t frames, bool silent)
{
    const long long start = nowNs();
    alsaAudioDevice.releaseBuffer(stream, frames, silent);
    reportSlow("hand-over to the device", start, 5000000);
    delayAfterRelease.store(alsaDelayFrames(stream), std::memory_order_relaxed);
}

double milliseconds(uint32_t frames) { return frames * 1000.0 / 48000.0; }

// Each processor's steal time from /proc/stat (in clock ticks): time in which a virtual
// machine's host did not run that processor. Empty where the kernel does not count it.
std::vector<long long> readStealTicks()
{
    std::vector<long long> ticks;
    FILE* stat = std::fopen("/proc/stat", "r");
    if (!stat) return ticks;
    char line[512];
    while (std::fgets(line, sizeof line, stat)) {
        if (std::strncmp(line, "cpu", 3) != 0 || line[3] < '0' || line[3] > '9') continue;
        long long field[8] = {};
        if (std::sscanf(line, "%*s %lld %lld %lld %lld %lld %lld %lld %lld", &field[0], &field[1], &field[2],
                        &field[3], &field[4], &field[5], &field[6], &field[7]) == 8)
            ticks.push_back(field[7]);
    }
    std::fclose(stat);
    return ticks;
}

// Reports every stop of a processor of 30 ms or more, sampled every 20 ms, with the time into
// the music: a processor that the host does not run stalls whichever thread of the audio path
// sits on it, ours or the sound server's.
std::atomic<bool> watching{true};
void watchProcessorStops()
{
    const double msPerTick = 1000.0 / double(sysconf(_SC_CLK_TCK));
    std::vector<long long> before = readStealTicks();
    while (watching.load(std::memory_order_relaxed)) {
        timespec pause{0, 20000000};
        nanosleep(&pause, nullptr);
        const std::vector<long long> now = readStealTicks();
        const long long musicNs = musicStartNs.load(std::memory_order_relaxed);
        for (size_t cpu = 0; cpu < now.size() && cpu < before.size(); ++cpu) {
            const double stoppedMs = double(now[cpu] - before[cpu]) * msPerTick;
            if (stoppedMs >= 30.0 && musicNs != 0)
                std::fprintf(stderr, "processor %zu not run by the host for about %.0f ms, %.3f s into the music\n",
                             cpu, stoppedMs, (nowNs() - musicNs) / 1e9);
        }
        before = now;
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE SECONDS\n", argv[0]);
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    installPosixServices();
    installAudioBackends();
    measuredDevice = alsaAudioDevice;
    measuredDevice.releaseBuffer = releaseAndMeasure;
    measuredDevice.wait = waitAndMeasure;
    platform.audioDevice = &measuredDevice;
    startAudio();
    gameTrack = decodeMp3(argv[1]);
    gameTrack.looping = true;
    if (gameTrack.frameCount == 0) return 1;
    std::thread watcher(watchProcessorStops);

    const long stepNs = 1000000000L / 60;
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    // As in the game: silent steps first (the loading screen), then the looping track. The lead-in
    // also lets a sound server start the stream.
    const long leadIn = 150;
    const long steps = leadIn + long(seconds * 60.0);
    const bool alsa = audioOutput.device == platform.audioDevice;
    // A selection changed during a step is fed at the end of the next one; its first frame is
    // written at the committed end, behind the kept part of the ring and the device's queue.
    std::vector<uint32_t> behind;
    // A silent 0.3 s effect (see the opening comment).
    std::vector<int16_t> silentEffect(14400, 0);
    effectSounds[size_t(SoundEffect::Swing)] = Sound{silentEffect.data(), silentEffect.size(), 0, false};
    std::vector<uint32_t> effectLatency;
    uint64_t underrunsBefore = 0;
    for (long i = 0; i < steps; ++i) {
        if (i == leadIn) {
            musicSelection = MusicSelection::Game;
            musicStartNs.store(nowNs(), std::memory_order_relaxed);
            underrunsBefore = alsa ? alsaUnderruns(audioOutput.stream) : 0;
        }
        const bool askEffect = i >= leadIn && (i - leadIn) % 30 == 0;
        if (askEffect) playEffect(SoundEffect::Swing);
        const long long feedStart = nowNs();
        feedMusic();
        if (askEffect && effectMixer.voiceCount > 0) {
            const uint32_t position = effectMixer.voices[effectMixer.voiceCount - 1].position;
            effectLatency.push_back((position - audioOutput.readPos.load()) / 8 +
                                    delayAfterRelease.load(std::memory_order_relaxed));
        }
        reportSlow("feed (the audio thread has only the kept part meanwhile)", feedStart, 10000000);
        if (i >= leadIn) behind.push_back(audioOutput.lastKept / 8 + delayAfterRelease.load(std::memory_order_relaxed));
        next.tv_nsec += stepNs;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    // Underruns in the lead-in (a sound server starting the stream) are not the music's.
    const uint64_t underruns = alsa ? alsaUnderruns(audioOutput.stream) - underrunsBefore : 0;
    const uint64_t dropped = alsa ? alsaDroppedFrames(audioOutput.stream) : 0;
    if (alsa)
        std::printf("the audio thread found space without the device's signal %llu times\n",
                    (unsigned long long)alsaUnsignalledWakes(audioOutput.stream));
    std::printf("device %s, period %u frames, buffer %u frames; while the music played: %llu underruns, "
                "%llu frames the device refused\n",
                alsa ? "ALSA \"default\"" : "fallback", alsa ? alsaPeriodFrames(audioOutput.stream) : 0,
                audioOutput.deviceBufferBytes / 8, (unsigned long long)underruns, (unsigned long long)dropped);
    if (alsa && !behind.empty()) {
        std::sort(behind.begin(), behind.end());
        const uint32_t period = alsaPeriodFrames(audioOutput.stream);
        std::printf("a change of track is heard after one step plus the kept part and the device's queue: "
                    "median %.1f ms, 99.9th percentile %.1f ms, largest %.1f ms (device period %.1f ms, "
                    "device buffer %.1f ms)\n",
                    milliseconds(behind[behind.size() / 2]), milliseconds(behind[behind.size() * 999 / 1000]),
                    milliseconds(behind.back()), milliseconds(period), milliseconds(audioOutput.deviceBufferBytes / 8));
    }
    if (alsa && !effectLatency.empty()) {
        std::sort(effectLatency.begin(), effectLatency.end());
        std::printf("an effect is heard after its step: median %.1f ms, 99th percentile %.1f ms, largest %.1f ms "
                    "(%zu effects); the device's queue grew %u times, to %.1f ms\n",
                    milliseconds(effectLatency[effectLatency.size() / 2]),
                    milliseconds(effectLatency[effectLatency.size() * 99 / 100]), milliseconds(effectLatency.back()),
                    effectLatency.size(), audioOutput.fillGrowths.load(), milliseconds(audioOutput.deviceBufferBytes / 8));
    }
    watching.store(false);
    watcher.join();
    stopAudio();
    releaseSound(gameTrack);
    return alsa && underruns == 0 && dropped == 0 ? 0 : 1;
}
