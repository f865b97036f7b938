// The real audio path: a private PulseAudio server with a null sink, the game's output through
// ALSA "default" (which the pulse plugin leads to that server), and a recorder on the sink's
// monitor. The recording must be the mixed music, frame for frame, without a gap; an effect
// asked for at a step must arrive whole, where it was placed, within the device's latency; and
// a swing in the world must be heard, by the clock of this process, within the device's latency
// of the step in which the player swung. Skips when no sound server can be started here.
#include "audio/audio_output.h"
#include "audio/effects.h"
#include "audio/music.h"
#include "platform/alsa/alsa_device.h"
#include "platform/linux.h"
#include "platform/platform.h"
#include "base/keys.h"
#include "base/timing.h"
#include "recorded_music.h"
#include "world/walkers.h"
#include "world/weapons.h"
#include "world/world_registry.h"
#include "world/world_step.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const std::string script = std::string(KORVANTIDE_SOURCE_DIR) + "/tests/audio/sound_server.sh";

// Runs the server script; its one-line reason on failure comes back in `said`.
int runScript(const std::string& action, const std::string& dir, std::string& said)
{
    const std::string command = "bash '" + script + "' " + action + " '" + dir + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) said += line;
    return pclose(pipe);
}

pid_t spawn(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

double secondsNow()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Reads the sink's monitor raw through parec while it plays, noting when each block arrived.
// A frame has sounded by the time it arrives, so start = the least of (arrival - frames up to
// the block's end / rate) over all blocks is when frame 0 sounded, as late as the promptest
// block allows; frame k sounded at start + k / rate. A reader delayed now and then only
// leaves the estimate to the blocks that came at once.
struct TimedRecorder {
    pid_t pid = -1;
    int pipeFd = -1;
    std::thread reader;
    std::vector<float> samples;  // interleaved stereo
    double start = std::numeric_limits<double>::infinity();

    bool begin()
    {
        int fds[2];
        if (pipe(fds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        char* argv[] = {const_cast<char*>("parec"), const_cast<char*>("--device=korvantide.monitor"),
                        const_cast<char*>("--rate=48000"), const_cast<char*>("--channels=2"),
                        const_cast<char*>("--format=float32le"), const_cast<char*>("--latency-msec=5"), nullptr};
        const bool spawned = posix_spawnp(&pid, "parec", &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (!spawned) {
            close(fds[0]);
            pid = -1;
            return false;
        }
        pipeFd = fds[0];
        reader = std::thread([this] {
            std::vector<char> bytes;
            char block[16384];
            ssize_t n;
            while ((n = read(pipeFd, block, sizeof block)) > 0) {
                const double arrival = secondsNow();
                bytes.insert(bytes.end(), block, block + n);
                const double frames = double(bytes.size() / 8);
                start = std::min(start, arrival - frames / 48000.0);
            }
            samples.resize(bytes.size() / 4);
            std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
        });
        return true;
    }

    void end()
    {
        if (pid > 0) {
            kill(pid, SIGINT);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        if (reader.joinable()) reader.join();
        if (pipeFd >= 0) close(pipeFd);
        pipeFd = -1;
    }

    ~TimedRecorder() { end(); }
};

void sleepUntil(timespec& next, long addNanoseconds)
{
    next.tv_nsec += addNanoseconds;
    while (next.tv_nsec >= 1000000000L) {
        next.tv_nsec -= 1000000000L;
        ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
}

// Records the sink's monitor into a WAV file. The recorder asks for a short latency, which keeps
// the null sink rendering in short blocks, as a sound card plays on in real time: a recorder
// that asks for none leaves the sink free to render up to two seconds ahead whenever no stream
// plays into it, so that a stream set up anew (after an underrun) is heard two seconds late.
pid_t spawnWavRecorder(const std::string& path)
{
    return spawn({"parecord", "--device=korvantide.monitor", "--rate=48000", "--channels=2", "--format=float32le",
                  "--latency-msec=10", "--file-format=wav", path});
}

struct SoundServer : testing::Test {
    std::string dir;
    std::string savedHome;
    pid_t recorder = -1;
    void SetUp() override
    {
        char pattern[] = "/tmp/korvantide-audio-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::string said;
        if (runScript("start", dir, said) != 0) GTEST_SKIP() << "no sound server could be started: " << said;
        setenv("PULSE_SERVER", ("unix:" + dir + "/native").c_str(), 1);
        // ALSA "default" must be the pulse plugin whatever this machine's default is (PipeWire's
        // plugin, a card): ALSA reads ~/.asoundrc, so HOME points at a folder that says so.
        FILE* rc = std::fopen((dir + "/.asoundrc").c_str(), "w");
        ASSERT_NE(rc, nullptr);
        std::fputs("pcm.!default { type pulse }\nctl.!default { type pulse }\n", rc);
        std::fclose(rc);
        if (const char* home = std::getenv("HOME")) savedHome = home;
        setenv("HOME", dir.c_str(), 1);
    }
    void TearDown() override
    {
        if (recorder > 0) stopRecorder();
        std::string said;
        runScript("stop", dir, said);
        unsetenv("PULSE_SERVER");
        if (!savedHome.empty()) setenv("HOME", savedHome.c_str(), 1);
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    // The platform's real services and audio back-ends, `device` in place of ALSA's when given,
    // and the audio thread started: true when the device the audio output took is that one.
    bool startAudioThrough(const AudioDeviceOps* device = nullptr)
    {
        platform = headlessPlatform();
        installPosixServices();
        installAudioBackends();
        if (device) platform.audioDevice = device;
        startAudio();
        return audioOutput.device == (device ? device : &alsaAudioDevice);
    }

    // Ends the WAV recording, so that its file is complete.
    void stopRecorder()
    {
        kill(recorder, SIGINT);
        waitpid(recorder, nullptr, 0);
        recorder = -1;
    }

    // After the music: the audio thread stopped, the music deselected, 0.3 s more for the server
    // to pass on what it holds, then the WAV recording ended and read (empty when it holds no
    // float stereo WAV).
    std::vector<float> stopAndReadRecording(timespec& next, const std::string& path, uint32_t& rate)
    {
        stopAudio();
        musicSelection = MusicSelection::None;
        sleepUntil(next, 300000000L);
        stopRecorder();
        return recorded_music::readFloatWav(path, rate);
    }
};

// The test fixture's music: 3 s at 48 kHz, looping as the game track does.
Sound loopingFixtureTrack()
{
    const std::string track = std::string(KORVANTIDE_FIXTURE_DIR) + "/audio/music_mono48k.mp3";
    Sound sound = decodeMp3(track.c_str());
    sound.looping = true;
    return sound;
}

// The swing's sound replaced, for one test, by 50 ms whose every frame is distinct and none
// silent, so that where each frame of it lands in a recording can be told; the loaded sound is
// put back at the end of the scope, however the test ends.
struct DistinctSwing {
    static constexpr uint32_t frames = 2400;
    std::vector<int16_t> samples;
    Sound saved;
    float volume;
    DistinctSwing() : samples(frames), saved(effectSounds[size_t(SoundEffect::Swing)]), volume(effectVolume(SoundEffect::Swing))
    {
        for (uint32_t i = 0; i < frames; ++i) samples[i] = int16_t(2000 + 11 * i);
        effectSounds[size_t(SoundEffect::Swing)] = Sound{samples.data(), frames, 0, false};
    }
    ~DistinctSwing() { effectSounds[size_t(SoundEffect::Swing)] = saved; }
};

TEST_F(SoundServer, TheMusicReachesTheSinkWholeThroughAlsa)
{
    const std::string recording = dir + "/recorded.wav";
    recorder = spawnWavRecorder(recording);
    ASSERT_GT(recorder, 0) << "cannot start parecord";

    ASSERT_TRUE(startAudioThrough()) << "ALSA \"default\" did not reach the sound server";
    gameTrack = loopingFixtureTrack();
    ASSERT_EQ(gameTrack.frameCount, 144000u);

    // As in the game: silent steps first (the loading screen), then the looping track, fed once
    // per 1/60 s step; its 3 s play twice and a half.
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    musicSelection = MusicSelection::None;
    uint64_t underrunsBefore = 0;
    for (int step = 0; step < 60 + 450; ++step) {
        if (step == 60) {
            musicSelection = MusicSelection::Game;
            // A null sink may run the new stream dry while it starts; that is before the music.
            underrunsBefore = alsaUnderruns(audioOutput.stream);
        }
        feedMusic();
        sleepUntil(next, 1000000000L / 60);
    }
    const uint64_t underruns = alsaUnderruns(audioOutput.stream) - underrunsBefore;

    uint32_t rate = 0;
    const std::vector<float> recorded = stopAndReadRecording(next, recording, rate);
    ASSERT_FALSE(recorded.empty()) << "no float stereo WAV recorded";
    EXPECT_EQ(rate, 48000u);
    const recorded_music::Match m = recorded_music::matchRecording(recorded, gameTrack.samples, gameTrack.frameCount);
    RecordProperty("musicFrames", int(m.musicFrames));
    RecordProperty("recordedFrames", int(recorded.size() / 2));
    EXPECT_EQ(m.breaks, 0u) << "the music broke off and went on elsewhere";
    EXPECT_EQ(m.lostFrames, 0u) << "recorded frames that are not the music";
    EXPECT_EQ(m.unequalChannels, 0u);
    // 7.5 s of music were fed; the server may take a moment to start the stream.
    EXPECT_GT(m.musicFrames, 6u * 48000) << "of " << recorded.size() / 2 << " recorded frames";
    EXPECT_GT(m.correlation, 0.9999);
    EXPECT_EQ(underruns, 0u);
    releaseSound(gameTrack);
}

// The sound server stopped for 80 ms while the music plays (as when its main thread, an
// ordinary one, gets no processor on a loaded machine) runs the device's 40 ms queue dry. What
// that costs the recording, silence and music left out together, must stay within the stall
// and a new server stream's set-up, and the music must go on after it.
TEST_F(SoundServer, AnUnderrunCostsNoMoreThanTheStallThatCausedIt)
{
    const std::string recording = dir + "/recorded.wav";
    recorder = spawnWavRecorder(recording);
    ASSERT_GT(recorder, 0) << "cannot start parecord";
    FILE* pidFile = std::fopen((dir + "/pulse.pid").c_str(), "r");
    ASSERT_NE(pidFile, nullptr);
    int server = 0;
    ASSERT_EQ(std::fscanf(pidFile, "%d", &server), 1);
    std::fclose(pidFile);

    ASSERT_TRUE(startAudioThrough()) << "ALSA \"default\" did not reach the sound server";
    gameTrack = loopingFixtureTrack();
    ASSERT_GT(gameTrack.frameCount, 0u);

    constexpr long stallMs = 80;
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    musicSelection = MusicSelection::None;
    std::thread staller;
    for (int step = 0; step < 60 + 300; ++step) {
        if (step == 60) musicSelection = MusicSelection::Game;
        if (step == 60 + 90) {
            staller = std::thread([server] {
                kill(server, SIGSTOP);
                timespec pause{0, stallMs * 1000000L};
                nanosleep(&pause, nullptr);
                kill(server, SIGCONT);
            });
        }
        feedMusic();
        sleepUntil(next, 1000000000L / 60);
    }
    staller.join();

    uint32_t rate = 0;
    const std::vector<float> recorded = stopAndReadRecording(next, recording, rate);
    ASSERT_FALSE(recorded.empty()) << "no float stereo WAV recorded";
    const recorded_music::Match m = recorded_music::matchRecording(recorded, gameTrack.samples, gameTrack.frameCount);
    size_t costFrames = m.lostFrames;
    for (const auto& b : m.firstBreaks) costFrames += size_t(std::llabs(b.jump + (long long)b.unmatched));
    RecordProperty("stallCostFrames", int(costFrames));
    // The stall, and as long again for the server to take a new stream on a loaded machine.
    // A sink that renders ahead while no stream plays into it costs seconds.
    EXPECT_LE(costFrames, size_t(2 * stallMs * 48)) << m.breaks << " breaks";
    // 5 s of music were fed, 3.5 s of them after the stall; what the ring held ahead at the end
    // is not heard.
    EXPECT_GT(m.musicFrames, 3u * 48000) << "of " << recorded.size() / 2 << " recorded frames";
    releaseSound(gameTrack);
}

// The ALSA device that also notes, after every hand-over, the frames handed over and not yet
// heard (the sound server's latency included).
std::atomic<uint32_t> delayAfterRelease{0};
AudioDeviceOps delayNotingDevice()
{
    AudioDeviceOps ops = alsaAudioDevice;
    ops.releaseBuffer = [](AudioStream* stream, uint32_t frames, bool silent) {
        alsaAudioDevice.releaseBuffer(stream, frames, silent);
        delayAfterRelease.store(alsaDelayFrames(stream), std::memory_order_relaxed);
    };
    return ops;
}

TEST_F(SoundServer, AnEffectArrivesWholeWhereItWasPlacedSoonAfterItsStep)
{
    const std::string recording = dir + "/recorded.wav";
    recorder = spawnWavRecorder(recording);
    ASSERT_GT(recorder, 0) << "cannot start parecord";

    static const AudioDeviceOps device = delayNotingDevice();
    ASSERT_TRUE(startAudioThrough(&device)) << "ALSA \"default\" did not reach the sound server";

    // A 50 ms effect whose every frame is distinct, over silence.
    const DistinctSwing swing;
    const uint32_t effectFrames = DistinctSwing::frames;
    const std::vector<int16_t>& samples = swing.samples;
    const float volume = swing.volume;
    musicSelection = MusicSelection::None;

    // Silent steps while the server starts the stream, then an effect every half second. At its
    // step: where it was placed in the stream, and how long until that is heard (what the
    // device still holds plus the frames before the effect that the audio thread has not taken).
    struct Placed {
        uint32_t position;
        double latencyMs;
        double allowedMs;
    };
    std::vector<Placed> placed;
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int step = 0; step < 150 + 8 * 30; ++step) {
        const bool ask = step >= 150 && step % 30 == 0;
        if (ask) playEffect(SoundEffect::Swing);
        feedMusic();
        if (ask) {
            const EffectVoice& v = effectMixer.voices[effectMixer.voiceCount - 1];
            const uint32_t ahead = (v.position - audioOutput.readPos.load()) / 8;
            const double ms = 1000.0 / 48000.0;
            // The device's queue (the fill target), one period, and a sound server's own
            // 10 ms; the target may have grown on a loaded machine.
            const double allowed = (audioOutput.deviceBufferBytes.load() + audioOutput.periodBytes) / 8 * ms + 10.0;
            placed.push_back({v.position, (ahead + delayAfterRelease.load()) * ms, allowed});
        }
        sleepUntil(next, 1000000000L / 60);
    }
    uint32_t rate = 0;
    const std::vector<float> recorded = stopAndReadRecording(next, recording, rate);
    ASSERT_FALSE(recorded.empty()) << "no float stereo WAV recorded";
    // Every effect in the recording is whole; their distances are those of their places.
    std::vector<size_t> heardAt;
    for (size_t f = 0; f < recorded.size() / 2;) {
        if (recorded[2 * f] == 0.0f) {
            ++f;
            continue;
        }
        heardAt.push_back(f);
        for (uint32_t i = 0; i < effectFrames; ++i, ++f) {
            ASSERT_LT(f, recorded.size() / 2);
            ASSERT_NEAR(recorded[2 * f], float(samples[i]) / 32768.0f * volume, 1e-6f) << "effect " << heardAt.size();
            ASSERT_EQ(recorded[2 * f + 1], recorded[2 * f]);
        }
    }
    ASSERT_EQ(heardAt.size(), placed.size());
    double worst = 0.0;
    for (size_t k = 0; k < placed.size(); ++k) {
        if (k > 0) {
            EXPECT_EQ(heardAt[k] - heardAt[k - 1], (placed[k].position - placed[k - 1].position) / 8) << k;
        }
        EXPECT_LE(placed[k].latencyMs, placed[k].allowedMs) << "effect " << k;
        worst = std::max(worst, placed[k].latencyMs);
    }
    RecordProperty("worstEffectLatencyMs", int(std::lround(worst)));
    RecordProperty("fillTargetFrames", int(audioOutput.deviceBufferBytes.load() / 8));
}

TEST_F(SoundServer, ASwingInTheWorldIsHeardWithinTheDeviceLatencyOfItsStep)
{
    TimedRecorder recording;
    ASSERT_TRUE(recording.begin()) << "cannot start parec";

    ASSERT_TRUE(startAudioThrough()) << "ALSA \"default\" did not reach the sound server";

    // The swing's sound, its every frame distinct; the world's other sounds stay unloaded, and
    // no music plays, so the first sound after silence is a swing.
    const DistinctSwing swing;
    const uint32_t effectFrames = DistinctSwing::frames;
    const std::vector<int16_t>& samples = swing.samples;
    const float volume = swing.volume;
    musicSelection = MusicSelection::None;
    effectMixer = EffectMixer{};

    // A player holding a flamingo, alone on the beach.
    clearWorld(worldRegistry);
    keyStates.clear();
    auto player = std::make_unique<Player>();
    player->heldWeapon = std::make_unique<Flamingo>();
    queueAdd(worldRegistry, std::move(player));
    commitPending(worldRegistry);

    // The game screen's steps, as the frame loop runs them: keys, the world's step, the keys'
    // ageing, the feed. After the lead-in in which the server starts the stream, X is pressed
    // every half second (the flamingo's cooldown is 0.4 s, so each press swings).
    std::vector<double> swungAt;
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    frameDelta = 1.0 / 60.0;
    for (int step = 0; step < 150 + 8 * 30; ++step) {
        const bool press = step >= 150 && step % 30 == 0;
        if (press) {
            keyStates[Key::X] = Pressed;
            swungAt.push_back(secondsNow());
        }
        stepWorld(worldRegistry);
        ageKeyStates();
        feedMusic();
        sleepUntil(next, 1000000000L / 60);
    }
    const uint32_t queueFrames = (audioOutput.deviceBufferBytes.load() + audioOutput.periodBytes) / 8;
    stopAudio();
    clearWorld(worldRegistry);
    keyStates.clear();
    sleepUntil(next, 300000000L);
    recording.end();

    const std::vector<float>& recorded = recording.samples;
    ASSERT_FALSE(recorded.empty()) << "nothing recorded";
    std::vector<double> heardAt;
    for (size_t f = 0; f < recorded.size() / 2;) {
        if (recorded[2 * f] == 0.0f) {
            ++f;
            continue;
        }
        heardAt.push_back(recording.start + double(f) / 48000.0);
        ASSERT_NEAR(recorded[2 * f], float(samples[0]) / 32768.0f * volume, 1e-6f)
            << "swing " << heardAt.size() << " does not start with its first frame";
        f += effectFrames;
    }
    ASSERT_EQ(heardAt.size(), swungAt.size());
    // What the device holds at most and a sound server's own 10 ms; the queue may have grown
    // on a loaded machine, and is taken as it ended.
    const double allowedMs = queueFrames / 48.0 + 10.0;
    double worst = 0.0;
    for (size_t k = 0; k < swungAt.size(); ++k) {
        const double ms = (heardAt[k] - swungAt[k]) * 1000.0;
        EXPECT_GT(ms, 0.0) << "swing " << k << " was heard before its step";
        EXPECT_LE(ms, allowedMs) << "swing " << k;
        worst = std::max(worst, ms);
    }
    RecordProperty("worstSwingLatencyMs", int(std::lround(worst)));
    RecordProperty("allowedMs", int(std::lround(allowedMs)));
}

} // namespace
