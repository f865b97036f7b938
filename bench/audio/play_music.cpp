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
#include <dirent.h>
#include <string>
#include <sys/syscall.h>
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
// Reports per kind, so that frequent slow waits do not use up the lines a rare slow feed needs.
std::atomic<int> waitsReported{0};
std::atomic<int> handOversReported{0};
std::atomic<int> feedsReported{0};
// Set while the main thread is inside feedMusic: a silent hand-over then tells that the audio
// thread ran out of what the feed left it.
std::atomic<bool> feeding{false};
std::atomic<uint32_t> silentHandOvers{0};

long long nowNs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

long long reportSlow(const char* what, long long startNs, long long limitNs, std::atomic<int>& reported)
{
    const long long tookNs = nowNs() - startNs;
    const long long musicNs = musicStartNs.load(std::memory_order_relaxed);
    if (tookNs <= limitNs || musicNs == 0 || reported.fetch_add(1) >= 40) return tookNs;
    std::fprintf(stderr, "slow %s: %.1f ms, ending %.3f s into the music\n", what, tookNs / 1e6,
                 (startNs + tookNs - musicNs) / 1e9);
    return tookNs;
}

// A long wait or feed, explained afterwards by the watcher thread from what each thread of the
// audio path waited for a processor meanwhile (see explainStalls).
struct Stall {
    long long startNs, endNs;
    const char* what;
};
constexpr int stallSlots = 64;
Stall stalls[stallSlots];
std::atomic<bool> stallReady[stallSlots];
std::atomic<int> stallsTaken{0};  // slots reserved, by either thread
std::atomic<int> audioThreadId{0};
int mainThreadId = 0;

void noteStall(const char* what, long long startNs, long long endNs)
{
    const int i = stallsTaken.fetch_add(1);
    if (i >= stallSlots) return;
    stalls[i] = {startNs, endNs, what};
    stallReady[i].store(true, std::memory_order_release);
}

bool waitAndMeasure(AudioStream* stream)
{
    if (audioThreadId.load(std::memory_order_relaxed) == 0)
        audioThreadId.store(int(syscall(SYS_gettid)), std::memory_order_relaxed);
    const long long start = nowNs();
    const bool woken = alsaAudioDevice.wait(stream);
    const long long took = reportSlow("wait for the device", start, 15000000, waitsReported);
    if (took > 25000000 && musicStartNs.load(std::memory_order_relaxed) != 0) noteStall("wait for the device", start, start + took);
    return woken;
}

void releaseAndMeasure(AudioStream* stream, uint32_t frames, bool silent)
{
    const long long start = nowNs();
    const long long musicNs = musicStartNs.load(std::memory_order_relaxed);
    // Silence handed over while the music plays: the ring held nothing for the device.
    if (silent && musicNs != 0 && silentHandOvers.fetch_add(1) < 40)
        std::fprintf(stderr, "silence handed over: %u frames, %.3f s into the music, %s\n", frames,
                     (start - musicNs) / 1e9,
                     feeding.load() ? "while the main thread was inside a feed" : "between feeds");
    alsaAudioDevice.releaseBuffer(stream, frames, silent);
    reportSlow("hand-over to the device", start, 5000000, handOversReported);
    delayAfterRelease.store(alsaDelayFrames(stream), std::memory_order_relaxed);
}

double milliseconds(uint32_t frames) { return frames * 1000.0 / 48000.0; }

// What was left to hear at each of the audio thread's wake-ups while the music played (the
// delay the audio core asks for before it decides whether the queue must grow): the least, and
// each wake-up that found less than half the device's queue, so that a rule that grows the
// queue earlier can be judged against what a loaded machine does.
std::atomic<uint32_t> leastLeft{~0u};
std::atomic<uint32_t> lowWakes{0};
uint32_t delayAndMeasure(AudioStream* stream)
{
    const uint32_t left = alsaDelayFrames(stream);
    const long long musicNs = musicStartNs.load(std::memory_order_relaxed);
    if (musicNs == 0) return left;
    if (left < leastLeft.load(std::memory_order_relaxed)) leastLeft.store(left, std::memory_order_relaxed);
    const uint32_t queue = audioOutput.deviceBufferBytes.load(std::memory_order_relaxed) / 8;
    if (left * 2 < queue && lowWakes.fetch_add(1) < 40)
        std::fprintf(stderr, "a wake-up found %.1f ms of the %.1f ms queue left, %.3f s into the music\n",
                     milliseconds(left), milliseconds(queue), (nowNs() - musicNs) / 1e9);
    return left;
}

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

// A thread of the audio path whose time spent runnable but not running (the second field of
// /proc/PID/task/TID/schedstat) the watcher follows.
struct Watched {
    std::string name;
    std::string path;
};

long long readRunDelayNs(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return -1;
    long long running = 0, waiting = -1;
    if (std::fscanf(f, "%lld %lld", &running, &waiting) != 2) waiting = -1;
    std::fclose(f);
    return waiting;
}

// Our audio and main threads, and every thread of the processes named in KORVANTIDE_WATCH_PIDS
// (the sound server and the recorder, from the stress script), each by its name.
std::vector<Watched> watchedThreads()
{
    std::vector<Watched> list;
    const int audio = audioThreadId.load();
    if (audio) list.push_back({"our audio thread", "/proc/self/task/" + std::to_string(audio) + "/schedstat"});
    list.push_back({"our main thread", "/proc/self/task/" + std::to_string(mainThreadId) + "/schedstat"});
    const char* pids = std::getenv("KORVANTIDE_WATCH_PIDS");
    for (const char* p = pids; p && *p;) {
        char* end = nullptr;
        const long pid = std::strtol(p, &end, 10);
        if (end == p) break;
        p = *end ? end + 1 : end;
        const std::string dir = "/proc/" + std::to_string(pid) + "/task";
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                if (e->d_name[0] == '.') continue;
                std::string name = std::to_string(pid) + "/" + e->d_name;
                if (FILE* c = std::fopen((dir + "/" + e->d_name + "/comm").c_str(), "r")) {
                    char comm[64] = {};
                    if (std::fgets(comm, sizeof comm, c)) {
                        comm[std::strcspn(comm, "\n")] = 0;
                        name = comm + std::string(" (") + name + ")";
                    }
                    std::fclose(c);
                }
                list.push_back({name, dir + "/" + e->d_name + "/schedstat"});
            }
            closedir(d);
        }
    }
    return list;
}

struct Sample {
    long long ns;
    std::vector<long long> steal;     // per processor, clock ticks
    std::vector<long long> runDelay;  // per watched thread, ns
};

// Reports every stop of a processor of 30 ms or more, sampled every 20 ms, with the time into
// the music: a processor that the host does not run stalls whichever thread of the audio path
// sits on it, ours or the sound server's. Every 10 ms it also samples how long each thread of
// the audio path has waited for a processor, and explains each stall noted by the audio or main
// thread with what those threads waited for across it.
std::atomic<bool> watching{true};
void watchProcessorStops()
{
    const double msPerTick = 1000.0 / double(sysconf(_SC_CLK_TCK));
    std::vector<long long> before = readStealTicks();
    std::vector<Watched> threads;
    std::vector<Sample> history;  // the last few seconds
    int explained = 0;
    int tick = 0;
    while (watching.load(std::memory_order_relaxed)) {
        timespec pause{0, 10000000};
        nanosleep(&pause, nullptr);
        const long long musicNs = musicStartNs.load(std::memory_order_relaxed);
        if (threads.empty() && musicNs != 0) threads = watchedThreads();
        Sample sample{nowNs(), readStealTicks(), {}};
        for (const Watched& w : threads) sample.runDelay.push_back(readRunDelayNs(w.path));
        history.push_back(sample);
        if (history.size() > 400) history.erase(history.begin());
        if (++tick % 2 == 0) {
            const std::vector<long long>& now = sample.steal;
            for (size_t cpu = 0; cpu < now.size() && cpu < before.size(); ++cpu) {
                const double stoppedMs = double(now[cpu] - before[cpu]) * msPerTick;
                if (stoppedMs >= 30.0 && musicNs != 0)
                    std::fprintf(stderr, "processor %zu not run by the host for about %.0f ms, %.3f s into the music\n",
                                 cpu, stoppedMs, (nowNs() - musicNs) / 1e9);
            }
            before = now;
        }
        // Each noted stall once a sample after its end is in.
        while (explained < stallSlots && stallReady[explained].load(std::memory_order_acquire)) {
            const Stall st = stalls[explained];
            if (sample.ns < st.endNs) break;
            ++explained;
            const Sample* from = nullptr;
            const Sample* to = nullptr;
            for (const Sample& h : history) {
                if (h.ns <= st.startNs && h.runDelay.size() == threads.size()) from = &h;
                if (h.ns >= st.endNs && !to) to = &h;
            }
            if (!from || !to) continue;
            std::string line;
            char part[160];
            for (size_t t = 0; t < threads.size(); ++t) {
                if (from->runDelay[t] < 0 || to->runDelay[t] < 0) continue;
                const double ms = (to->runDelay[t] - from->runDelay[t]) / 1e6;
                if (ms < 2.0) continue;
                std::snprintf(part, sizeof part, "; %s %.1f ms", threads[t].name.c_str(), ms);
                line += part;
            }
            for (size_t cpu = 0; cpu < to->steal.size() && cpu < from->steal.size(); ++cpu) {
                const double ms = double(to->steal[cpu] - from->steal[cpu]) * msPerTick;
                if (ms <= 0) continue;
                std::snprintf(part, sizeof part, "; processor %zu not run by the host %.0f ms", cpu, ms);
                line += part;
            }
            std::fprintf(stderr, "  the %s of %.1f ms ending %.3f s into the music, over %.0f ms of samples: %s\n",
                         st.what, (st.endNs - st.startNs) / 1e6, (st.endNs - musicNs) / 1e9, (to->ns - from->ns) / 1e6,
                         line.empty() ? "no thread of the audio path waited 2 ms or more for a processor" : line.c_str() + 2);
        }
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
    mainThreadId = int(syscall(SYS_gettid));
    installPosixServices();
    installAudioBackends();
    measuredDevice = alsaAudioDevice;
    measuredDevice.releaseBuffer = releaseAndMeasure;
    measuredDevice.wait = waitAndMeasure;
    measuredDevice.delayFrames = delayAndMeasure;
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
    long long longestFeedNs = 0;
    uint32_t growthsSeen = 0;
    for (long i = 0; i < steps; ++i) {
        if (i == leadIn) {
            musicSelection = MusicSelection::Game;
            musicStartNs.store(nowNs(), std::memory_order_relaxed);
            underrunsBefore = alsa ? alsaUnderruns(audioOutput.stream) : 0;
        }
        if (audioOutput.fillGrowths.load() != growthsSeen) {
            growthsSeen = audioOutput.fillGrowths.load();
            std::fprintf(stderr, "the device's queue grew to %.1f ms, %s\n", milliseconds(audioOutput.deviceBufferBytes / 8),
                         i >= leadIn ? "while the music played" : "before the music");
        }
        const bool askEffect = i >= leadIn && (i - leadIn) % 30 == 0;
        if (askEffect) playEffect(SoundEffect::Swing);
        const long long feedStart = nowNs();
        feeding.store(true);
        feedMusic();
        feeding.store(false);
        if (askEffect && effectMixer.voiceCount > 0) {
            const uint32_t position = effectMixer.voices[effectMixer.voiceCount - 1].position;
            // A feed that lost its processor after placing the effect may find the audio thread
            // already past its first frame.
            const int32_t ahead = int32_t(position - audioOutput.readPos.load());
            effectLatency.push_back(uint32_t(std::max(ahead, 0)) / 8 + delayAfterRelease.load(std::memory_order_relaxed));
        }
        const long long feedNs = reportSlow("feed", feedStart, 10000000, feedsReported);
        if (feedNs > 30000000 && i >= leadIn) noteStall("feed", feedStart, feedStart + feedNs);
        if (i >= leadIn) longestFeedNs = std::max(longestFeedNs, feedNs);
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
    std::printf("the longest feed took %.1f ms; silence handed over while the music played: %u times\n",
                longestFeedNs / 1e6, silentHandOvers.load());
    if (alsa && leastLeft.load() != ~0u)
        std::printf("the least left to hear at a wake-up: %.1f ms; wake-ups that found less than half the queue: %u\n",
                    milliseconds(leastLeft.load()), lowWakes.load());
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
