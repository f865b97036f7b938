// The audio ring and its counters: beginWrite/commitWrite on the main thread's side and one
// pass of the audio thread (serviceDevice) against the capture device, then the real thread.
#include "audio/audio_output.h"
#include "audio/music.h"
#include "platform/null/null_device.h"
#include "platform/platform.h"
#include "platform/posix/posix_services.h"
#include "support/capture_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <mutex>
#include <new>
#include <string>

namespace {

constexpr uint32_t R = 524288;

// An output with its ring mapped and a capture stream that plays only when told to.
struct Ring : testing::Test {
    AudioOutput out;
    void SetUp() override
    {
        ASSERT_TRUE(mapRing(out, &posixMirrorMemory));
        setCaptureSettings({240, 480, false});
        std::string error;
        out.stream = captureAudioDevice.open(48000, error);
        ASSERT_NE(out.stream, nullptr) << error;
        out.device = &captureAudioDevice;
        out.deviceBufferBytes = 480 * 8;
    }
    void TearDown() override
    {
        if (out.stream) captureAudioDevice.close(out.stream);
        unmapRing(out);
    }
    void setCounters(uint32_t read, uint32_t committed, uint32_t write)
    {
        out.readPos = read;
        out.committedEnd = committed;
        out.writePos = write;
    }
};

TEST_F(Ring, SizeIsTheSmallestPowerOfTwoForOneSecond)
{
    EXPECT_EQ(out.ringSize, R);
    EXPECT_EQ(out.ringMirror, out.ringView + R);
    AudioFormat slow;
    slow.bytesPerSecond = 1000;
    EXPECT_EQ(ringSizeFor(slow), 65536u);
}

TEST_F(Ring, BeginWriteKeepsOneDeviceBufferAndCommitWriteReplacesTheRest)
{
    struct Case {
        const char* what;
        uint32_t read, committed, write, deviceBufferBytes, periodBytes;
        uint32_t expectCommitted, expectLimit;
    };
    const uint32_t nearWrap = 0xFFFFFFFFu - 999;  // 2^32 - 1000
    const Case cases[] = {
        {"written far ahead", 1000, 1000, 40000, 3840, 0, 4840, 24000},
        {"little written ahead: all of it stays", 1000, 1000, 3000, 3840, 0, 3000, 24000},
        {"claimed part longer than a buffer stays", 1000, 9000, 40000, 3840, 0, 9000, 24000},
        {"ring nearly full: only its free part", 0, R - 8000, R - 8000, 3840, 0, R - 8000, 1000},
        {"counters wrap past 2^32", nearWrap, nearWrap, nearWrap + 40000, 3840, 0, nearWrap + 3840, 24000},
        {"a queue of eight periods: all of it is kept", 1000, 1000, 40000, 15360, 1920, 16360, 24000},
        {"a queue of one period: it is kept", 1000, 1000, 40000, 1920, 1920, 2920, 24000},
    };
    for (const Case& c : cases) {
        setCounters(c.read, c.committed, c.write);
        out.deviceBufferBytes = c.deviceBufferBytes;
        out.periodBytes = c.periodBytes;
        out.framesPlayed = 777;
        out.claimedEnd = c.read;
        const WriteWindow window = beginWrite(out);
        EXPECT_EQ(out.committedEnd, c.expectCommitted) << c.what;
        // What the previous feed wrote stays queued until the new run replaces it.
        EXPECT_EQ(out.writePos.load(), c.write) << c.what;
        EXPECT_EQ(window.frameLimit, c.expectLimit) << c.what;
        EXPECT_EQ(window.position, c.expectCommitted) << c.what;
        EXPECT_EQ(window.framesPlayed, 777u) << c.what;
        EXPECT_EQ(out.framesPlayed, 0u) << c.what;
        commitWrite(out, 100);
        EXPECT_EQ(out.writePos.load(), c.expectCommitted + 800) << c.what;
    }
}

TEST_F(Ring, ARunAcrossTheEndOfTheFirstViewIsOneBlockBothWays)
{
    // writePos 100 bytes before the end of the first view; the counters also wrap past 2^32.
    const uint32_t start = 0u - 100u;
    setCounters(start, start, start);
    out.claimedEnd = start;
    const WriteWindow window = beginWrite(out);
    ASSERT_EQ(window.position, start);
    for (uint32_t i = 0; i < 50; ++i) window.destination[i] = float(i + 1);  // 200 bytes
    commitWrite(out, 25);
    // Read back through the other view on the same thread: the compiler must not reorder.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    float wrapped[25];
    std::memcpy(wrapped, out.ringView, sizeof wrapped);
    for (uint32_t i = 0; i < 25; ++i) EXPECT_EQ(wrapped[i], float(26 + i));

    // The audio thread's copy of the same 25 frames is one contiguous run too.
    serviceDevice(out, 480);
    const std::vector<float> played = takeCapturedSamples(out.stream);
    ASSERT_EQ(played.size(), 50u);
    for (uint32_t i = 0; i < 50; ++i) EXPECT_EQ(played[i], float(i + 1));
    EXPECT_EQ(out.readPos.load(), start + 200);
    EXPECT_EQ(out.committedEnd, start + 200);
}

TEST_F(Ring, NothingWrittenHandsOverSilenceAndCountsIt)
{
    serviceDevice(out, 480);                 // an empty device wants its whole buffer
    captureConsume(out.stream, 240);
    serviceDevice(out, 480);                 // then a period at a time
    serviceDevice(out, 480);                 // nothing free: nothing handed over
    const std::vector<CaptureRelease> releases = takeCaptureReleases(out.stream);
    ASSERT_EQ(releases.size(), 3u);
    EXPECT_EQ(releases[0].frames, 480u);
    EXPECT_EQ(releases[1].frames, 240u);
    EXPECT_EQ(releases[2].frames, 0u);
    for (const CaptureRelease& r : releases) EXPECT_TRUE(r.silent);
    EXPECT_EQ(out.framesPlayed, 720u);
    EXPECT_EQ(out.readPos.load(), 0u);
}

TEST_F(Ring, TheDeviceTakesWhatIsQueuedUpToItsFreeSpace)
{
    WriteWindow window = beginWrite(out);
    for (uint32_t i = 0; i < 2 * 300; ++i) window.destination[i] = 0.25f;
    commitWrite(out, 300);
    serviceDevice(out, 480);                 // 300 queued, 480 free: all 300, not silent
    captureConsume(out.stream, 480);
    window = beginWrite(out);
    EXPECT_EQ(window.framesPlayed, 300u);
    for (uint32_t i = 0; i < 2 * 1000; ++i) window.destination[i] = 0.5f;
    commitWrite(out, 1000);
    serviceDevice(out, 480);                 // 1000 queued, 480 free: 480
    const std::vector<CaptureRelease> releases = takeCaptureReleases(out.stream);
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[0].frames, 300u);
    EXPECT_FALSE(releases[0].silent);
    EXPECT_EQ(releases[1].frames, 480u);
    EXPECT_EQ(out.readPos.load(), (300u + 480u) * 8);
    EXPECT_EQ(out.committedEnd, out.readPos.load());
    const std::vector<float> played = takeCapturedSamples(out.stream);
    EXPECT_EQ(played[599], 0.25f);
    EXPECT_EQ(played[600], 0.5f);
}

TEST_F(Ring, AFeedThatStallsBeforeItsCommitLeavesTheAudioThreadThePreviousRun)
{
    // Every frame holds its own place in the ring (frame counter, + 0.5 when the second feed
    // wrote it), so what the device got shows where each frame came from.
    auto layOut = [](const WriteWindow& w, float mark) {
        for (uint32_t f = 0; f < w.frameLimit; ++f)
            w.destination[2 * f] = w.destination[2 * f + 1] = float(w.position / 8 + f) + mark;
    };
    const WriteWindow first = beginWrite(out);
    layOut(first, 0.0f);
    commitWrite(out, first.frameLimit);
    serviceDevice(out, 480);
    // The second feed takes its window and loses its processor for 2400 frames (50 ms), longer
    // than the 480 frames it keeps: the device goes on with what the first feed queued.
    const WriteWindow second = beginWrite(out);
    layOut(second, 0.5f);
    for (int p = 0; p < 10; ++p) {
        captureConsume(out.stream, 240);
        serviceDevice(out, 480);
    }
    commitWrite(out, second.frameLimit);
    for (int p = 0; p < 4; ++p) {
        captureConsume(out.stream, 240);
        serviceDevice(out, 480);
    }
    for (const CaptureRelease& r : takeCaptureReleases(out.stream)) EXPECT_FALSE(r.silent);
    const std::vector<float> played = takeCapturedSamples(out.stream);
    ASSERT_EQ(played.size(), size_t(480 + 14 * 240) * 2);
    // No frame lost or repeated: the first feed's frames up to where the device had got at the
    // commit, then the second feed's.
    const uint32_t takeOver = 480 + 10 * 240;
    for (uint32_t f = 0; f < played.size() / 2; ++f)
        ASSERT_EQ(played[2 * f], float(f) + (f < takeOver ? 0.0f : 0.5f)) << "frame " << f;
    EXPECT_EQ(out.writePos.load(), second.position + second.frameLimit * 8);
}

TEST(FillTarget, StartsNearFortyMillisecondsInWholePeriods)
{
    struct Case {
        uint32_t period, buffer, target;
    };
    const Case cases[] = {
        {240, 7680, 1920},  // 5 ms periods: eight of them
        {256, 8192, 2048},  // rounded up to whole periods
        {1024, 8192, 2048}, // at least two periods
        {240, 960, 960},    // never more than the buffer
        {0, 4800, 4800},    // a device without periods keeps its whole buffer
    };
    for (const Case& c : cases) EXPECT_EQ(initialFillTarget(c.period, c.buffer), c.target) << c.period << "/" << c.buffer;
}

TEST_F(Ring, AnAdaptiveFillTargetDoublesWhenLessThanAPeriodIsLeft)
{
    // A capture device of 240-frame periods and a 160 ms buffer that adapts. The audio thread
    // keeps the target queued; a wake-up that finds less than a period left (but before the
    // queue is empty) doubles it, up to the buffer, and the main thread's kept part follows.
    static std::vector<uint32_t> targets;
    targets.clear();
    static const AudioDeviceOps adaptive = [] {
        AudioDeviceOps ops = captureAudioDevice;
        ops.setFillTarget = [](AudioStream*, uint32_t frames) -> uint32_t {
            targets.push_back(frames);
            return frames;
        };
        return ops;
    }();
    captureAudioDevice.close(out.stream);
    setCaptureSettings({240, 7680, false});
    std::string error;
    out.stream = adaptive.open(48000, error);
    out.device = &adaptive;
    out.adaptiveFill = true;
    out.fillTarget = initialFillTarget(240, 7680);
    out.periodBytes = 240 * 8;
    out.deviceBufferBytes = out.fillTarget * 8;
    WriteWindow window = beginWrite(out);
    std::memset(window.destination, 0, size_t(window.frameLimit) * 8);
    commitWrite(out, window.frameLimit);

    struct Pass {
        uint32_t consume;   // frames the device plays before the wake-up
        uint32_t target;    // the fill target after it
        uint32_t handed;    // frames handed over
    };
    const Pass passes[] = {
        {0, 1920, 1920},     // an empty device at the start is no warning
        {240, 1920, 240},    // on time: one period
        {1500, 1920, 1500},  // late, but 420 frames were left
        {1800, 3840, 3720},  // 120 left: doubled before it ran dry
        {3840, 7680, 7680},  // ran dry: doubled again
        {7500, 7680, 7500},  // at the buffer it stays
    };
    for (const Pass& p : passes) {
        captureConsume(out.stream, p.consume);
        serviceDevice(out, 7680);
        EXPECT_EQ(out.fillTarget, p.target) << "after playing " << p.consume;
        EXPECT_EQ(out.deviceBufferBytes.load(), p.target * 8) << "after playing " << p.consume;
        const std::vector<CaptureRelease> releases = takeCaptureReleases(out.stream);
        ASSERT_EQ(releases.size(), 1u);
        EXPECT_EQ(releases[0].frames, p.handed) << "after playing " << p.consume;
    }
    EXPECT_EQ(targets, (std::vector<uint32_t>{3840, 7680}));
    EXPECT_EQ(out.fillGrowths.load(), 2u);
}

// The whole output through its thread, with the capture device installed as the platform's.
struct Thread : testing::Test {
    Platform saved = platform;
    void SetUp() override
    {
        platform.audioDevice = &captureAudioDevice;
        platform.fallbackAudioDevice = nullptr;
        platform.mirrorMemory = &posixMirrorMemory;
    }
    void TearDown() override { platform = saved; }
};

TEST_F(Thread, StopsPromptlyWhenTheDeviceHasStoppedSignalling)
{
    setCaptureSettings({240, 480, false});  // after its first wake-up it never signals again
    AudioOutput out;
    startAudio(out);
    ASSERT_TRUE(out.thread.joinable());
    auto stopped = std::async(std::launch::async, [&] { stopAudio(out); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the audio thread did not end";
    EXPECT_EQ(out.ringView, nullptr);
    EXPECT_EQ(out.stream, nullptr);
}

TEST_F(Thread, WithoutAnyDeviceBeginWriteOffersNothing)
{
    platform.audioDevice = nullptr;
    AudioOutput out;
    testing::internal::CaptureStderr();
    startAudio(out);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_FALSE(out.thread.joinable());
    const WriteWindow window = beginWrite(out);
    EXPECT_EQ(window.frameLimit, 0u);
    stopAudio(out);
}

TEST_F(Thread, AFailingDeviceFallsBackWithOneLine)
{
    static const AudioDeviceOps broken = [] {
        AudioDeviceOps ops = captureAudioDevice;
        ops.open = [](uint32_t, std::string& error) -> AudioStream* {
            error = "no card";
            return nullptr;
        };
        return ops;
    }();
    platform.audioDevice = &broken;
    platform.fallbackAudioDevice = &nullAudioDevice;
    AudioOutput out;
    testing::internal::CaptureStderr();
    startAudio(out);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("no card"), std::string::npos) << said;
    EXPECT_EQ(out.device, &nullAudioDevice);
    // The null device plays by the clock: its frames count as played while the game runs.
    uint32_t played = 0;
    for (int i = 0; i < 1000 && played < 4800; ++i) {  // 100 ms of play, waited for up to 5 s
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        played += beginWrite(out).framesPlayed;
    }
    EXPECT_GE(played, 4800u);
    stopAudio(out);
}

// The process's output is built before the platform is installed, so it starts with an
// ordinary lock; starting the audio must put the platform's priority lock in its place, and
// the thread and the feed must then take that one.
struct CountingLock {
    static inline int created = 0, destroyed = 0, locks = 0, unlocks = 0;
    static std::mutex* of(void* storage) { return static_cast<std::mutex*>(storage); }
};
const PriorityLockOps countingLock = {
    [](void* storage) { new (storage) std::mutex; ++CountingLock::created; },
    [](void* storage) { CountingLock::of(storage)->~mutex(); ++CountingLock::destroyed; },
    [](void* storage) { CountingLock::of(storage)->lock(); ++CountingLock::locks; },
    [](void* storage) { ++CountingLock::unlocks; CountingLock::of(storage)->unlock(); },
};

TEST_F(Thread, StartingTheAudioTakesThePlatformsPriorityLock)
{
    using Counting = CountingLock;
    setCaptureSettings({240, 480, false});
    {
        AudioOutput out;  // before the lock is installed, like the process's output
        platform.priorityLock = &countingLock;
        startAudio(out);
        ASSERT_TRUE(out.thread.joinable());
        EXPECT_EQ(Counting::created, 1);
        // The thread's first pass hands the empty device silence, under the lock.
        for (int i = 0; i < 5000 && takeCaptureReleases(out.stream).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        feedMusic(out);
        stopAudio(out);
        EXPECT_GE(Counting::locks, 2) << "the feed's and the thread's";
        EXPECT_EQ(Counting::locks, Counting::unlocks);
    }
    EXPECT_EQ(Counting::destroyed, 1);
}

TEST_F(Thread, MusicFlowsThroughTheThreadFrameForFrame)
{
    // A track whose every frame is distinct, so that a gap or a repeat shows.
    std::vector<int16_t> ramp(6000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(int(i) - 3000 + (i >= 3000));
    Sound savedIntro = introTrack;
    const MusicSelection savedSelection = musicSelection;
    introTrack = Sound{ramp.data(), ramp.size(), 0, false};

    setCaptureSettings({240, 480, false});
    AudioOutput out;
    startAudio(out);
    ASSERT_TRUE(out.thread.joinable());
    // Feed and play in turns, the test thread acting as the device's clock. Silent steps come
    // first, as in the game: the device plays silence while the first feed is being written.
    for (int step = 0; step < 70; ++step) {
        musicSelection = step < 10 ? MusicSelection::None : MusicSelection::Intro;
        feedMusic(out);
        for (int period = 0; period < 3; ++period) {
            captureConsume(out.stream, 240);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }
    const std::vector<float> played = takeCapturedSamples(out.stream);
    stopAudio(out);
    introTrack = savedIntro;
    musicSelection = savedSelection;

    size_t frame = 0;
    while (frame < played.size() / 2 && played[2 * frame] == 0.0f) ++frame;
    ASSERT_LT(frame, played.size() / 2) << "no music reached the device";
    const int first = int(std::lround(played[2 * frame] * 32768.0f));
    size_t track = size_t(first + 3000 - (first > 0));
    size_t music = 0;
    for (; frame < played.size() / 2 && track < ramp.size(); ++frame, ++track, ++music) {
        ASSERT_EQ(played[2 * frame], float(ramp[track]) / 32768.0f) << "frame " << frame;
        ASSERT_EQ(played[2 * frame + 1], played[2 * frame]);
    }
    EXPECT_GT(music, 4000u);
    // The intro plays once: silence after its end.
    for (; frame < played.size() / 2; ++frame) ASSERT_EQ(played[2 * frame], 0.0f) << "frame " << frame;
}

} // namespace
