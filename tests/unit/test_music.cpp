// Music mixing and the per-step feed: mixSound's wrap and end rules and sample scale, the feed's
// position rules for each selection, and how soon a change of selection reaches the device.
#include "audio/audio_output.h"
#include "audio/music.h"
#include "platform/posix/posix_services.h"
#include "support/capture_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

// A track whose sample i is `base + i`, so that a frame tells which track frame it came from.
struct Track {
    std::vector<int16_t> samples;
    Sound sound;
    Track(size_t frames, int base, uint64_t position, bool looping) : samples(frames)
    {
        std::iota(samples.begin(), samples.end(), int16_t(base));
        sound = Sound{samples.data(), frames, position, looping};
    }
};

float level(int sample) { return float(sample) * 3.0517578e-5f; }

TEST(MixSound, WrapsALoopAndStopsAtTheEndOfAOneShot)
{
    struct Case {
        const char* what;
        size_t frames;
        uint64_t position;
        bool looping;
        uint64_t run;
        std::vector<int> expected;  // track frame per output frame, -1 for untouched
    };
    std::vector<int> loopRun;
    for (int i = 900; i < 1000; ++i) loopRun.push_back(i);
    for (int i = 0; i < 200; ++i) loopRun.push_back(i);
    std::vector<int> endRun(50, -1);
    std::vector<int> tailRun = {997, 998, 999, -1, -1};
    const Case cases[] = {
        {"a loop at 900 of 1000 over 300 frames", 1000, 900, true, 300, loopRun},
        {"a one-shot at its end adds nothing", 1000, 1000, false, 50, endRun},
        {"a one-shot near its end leaves the rest", 1000, 997, false, 5, tailRun},
        {"a loop standing at its end starts again", 1000, 1000, true, 3, {0, 1, 2}},
        {"an empty loop adds nothing", 0, 0, true, 4, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        Track track(c.frames, 0, c.position, c.looping);
        std::vector<float> out(2 * c.run, 0.5f);
        mixSound(out.data(), c.run, 1.0f, track.sound);
        EXPECT_EQ(track.sound.playPosition, c.position) << c.what;
        for (uint64_t i = 0; i < c.run; ++i) {
            const float want = c.expected[i] < 0 ? 0.5f : 0.5f + level(c.expected[i]);
            ASSERT_EQ(out[2 * i], want) << c.what << ", frame " << i;
            ASSERT_EQ(out[2 * i + 1], want) << c.what << ", frame " << i;
        }
    }
}

TEST(MixSound, ScalesSamplesToFloatWithoutClipping)
{
    std::vector<int16_t> samples = {-32768, 32767, 16384};
    const Sound sound{samples.data(), 3, 0, false};
    std::vector<float> out(6, 0.0f);
    mixSound(out.data(), 3, 1.0f, sound);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(out[1], -1.0f);
    EXPECT_EQ(out[2], 32767.0f / 32768.0f);  // 0.999969
    EXPECT_EQ(out[3], out[2]);
    // Volume scales; sums are not clipped.
    mixSound(out.data(), 3, 0.5f, sound);
    EXPECT_EQ(out[0], -1.5f);
    EXPECT_EQ(out[4], 0.75f);
}

// The feed against a mapped ring with no thread; framesPlayed is set as the device would.
struct Feed : testing::Test {
    AudioOutput out;
    Sound savedIntro = introTrack, savedGame = gameTrack;
    MusicSelection savedSelection = musicSelection;
    void SetUp() override
    {
        ASSERT_TRUE(mapRing(out, &posixMirrorMemory));
        out.deviceBufferBytes = 480 * 8;
    }
    void TearDown() override
    {
        unmapRing(out);
        introTrack = savedIntro;
        gameTrack = savedGame;
        musicSelection = savedSelection;
    }
    // The run the last feed queued: from the committed end to writePos.
    std::vector<float> queued()
    {
        const uint32_t bytes = out.writePos - out.committedEnd;
        std::vector<float> run(bytes / 4);
        std::memcpy(run.data(), out.ringView + (out.committedEnd & (out.ringSize - 1)), bytes);
        return run;
    }
};

TEST_F(Feed, MovesOnlyTheSelectedTrackByTheFramesPlayed)
{
    struct Case {
        const char* what;
        MusicSelection selection;
        uint64_t introAt, gameAt;
        uint32_t played;
        uint64_t introThen, gameThen;
        int firstFrame;  // of the queued run: intro frames from 0, game frames from 10000; -1 silence
    };
    const Case cases[] = {
        {"intro at 1000 with 800 played", MusicSelection::Intro, 1000, 3000, 800, 1800, 3000, 1800},
        {"intro at its end stays there, silent", MusicSelection::Intro, 5000, 3000, 100, 5000, 3000, -1},
        {"game first selected, from its end", MusicSelection::Game, 0, 3000, 700, 0, 700, 10700},
        {"game loops", MusicSelection::Game, 0, 2900, 300, 0, 200, 10200},
        {"nothing selected: played frames are dropped", MusicSelection::None, 1000, 2000, 500, 1000, 2000, -1},
        {"an unknown selection counts as none", MusicSelection(7), 1000, 2000, 500, 1000, 2000, -1},
    };
    for (const Case& c : cases) {
        Track intro(5000, 0, c.introAt, false);
        Track game(3000, 10000, c.gameAt, true);
        introTrack = intro.sound;
        gameTrack = game.sound;
        musicSelection = c.selection;
        out.framesPlayed = c.played;
        feedMusic(out);
        EXPECT_EQ(introTrack.playPosition, c.introThen) << c.what;
        EXPECT_EQ(gameTrack.playPosition, c.gameThen) << c.what;
        const std::vector<float> run = queued();
        ASSERT_EQ(run.size(), 2u * 24000) << c.what;  // half a second, music or silence
        EXPECT_EQ(run[0], c.firstFrame < 0 ? 0.0f : level(c.firstFrame)) << c.what;
        EXPECT_EQ(run[1], run[0]) << c.what;
        EXPECT_EQ(out.framesPlayed, 0u);
    }
}

TEST_F(Feed, AnEmptyLoopingTrackStaysSilent)
{
    gameTrack = Sound{nullptr, 0, 0, true};
    musicSelection = MusicSelection::Game;
    out.framesPlayed = 1234;
    feedMusic(out);
    EXPECT_EQ(gameTrack.playPosition, 0u);
    for (float v : queued()) ASSERT_EQ(v, 0.0f);
}

// A device of 240-frame periods and a 480-frame buffer that the test plays period by period,
// with its output's ring mapped; `handed` keeps the left channel of every frame given to it.
struct SimulatedDevice {
    AudioOutput out;
    std::vector<float> handed;
    explicit SimulatedDevice(uint32_t startCounters = 0)
    {
        setCaptureSettings({240, 480, false});
        EXPECT_TRUE(mapRing(out, &posixMirrorMemory));
        std::string error;
        out.stream = captureAudioDevice.open(48000, error);
        EXPECT_NE(out.stream, nullptr) << error;
        out.device = &captureAudioDevice;
        out.deviceBufferBytes = 480 * 8;
        out.readPos = startCounters;
        out.committedEnd = startCounters;
        out.writePos = startCounters;
    }
    ~SimulatedDevice()
    {
        captureAudioDevice.close(out.stream);
        unmapRing(out);
    }
    // The device wants data, takes it, then plays one period.
    void period()
    {
        serviceDevice(out, 480);
        const std::vector<float> taken = takeCapturedSamples(out.stream);
        for (size_t k = 0; k < taken.size(); k += 2) handed.push_back(taken[k]);
        captureConsume(out.stream, 240);
    }
};

TEST(FeedTiming, ASelectionChangeIsHeardWithinTwoDeviceBuffers)
{
    // A simulated device of 240-frame periods and a 480-frame buffer, fed every 1/60 s (800
    // frames), from counters just below 2^32 so that they wrap on the way. The intro (positive
    // samples) changes to the game track (negative) at a feed; the frames that still play
    // after that feed before the game track is heard are counted, for phases of feed against
    // period. They are the kept part of the ring and the device's queue: two buffers at most.
    Sound savedIntro = introTrack, savedGame = gameTrack;
    const MusicSelection savedSelection = musicSelection;
    uint64_t worst = 0;
    for (uint64_t phase = 0; phase < 800; phase += 40) {
        Track intro(200000, 1, 0, false);
        Track game(3000, -3001, 3000, true);
        introTrack = intro.sound;
        gameTrack = game.sound;
        SimulatedDevice device(0u - 20000u);

        musicSelection = MusicSelection::Intro;
        uint64_t heardAtChange = 0;
        bool changed = false;
        uint64_t nextFeed = phase;
        for (uint64_t time = 0; time < 48000; time += 240) {
            for (; nextFeed <= time; nextFeed += 800) {
                if (!changed && nextFeed >= 24000) {
                    musicSelection = MusicSelection::Game;
                    changed = true;
                    heardAtChange = time;  // the device has played one frame per frame of time
                }
                feedMusic(device.out);
            }
            device.period();
            ASSERT_GE(device.handed.size(), time + 240) << "the device ran dry at " << time;
        }
        const std::vector<float>& handed = device.handed;
        ASSERT_TRUE(changed);
        size_t first = heardAtChange;
        while (first < handed.size() && handed[first] >= 0.0f) ++first;
        ASSERT_LT(first, handed.size()) << "the game track never played, phase " << phase;
        worst = std::max<uint64_t>(worst, first - heardAtChange);
    }
    RecordProperty("worstFramesBeforeHeard", int(worst));
    EXPECT_LE(worst, 2u * 480);
    EXPECT_GE(worst, 480u);  // the kept buffer is really kept
    introTrack = savedIntro;
    gameTrack = savedGame;
    musicSelection = savedSelection;
}

// A 20000-frame looping track without a zero sample: frame i is i - 10000, skipping 0.
int16_t rampSample(size_t i) { return int16_t(i < 10000 ? int(i) - 10000 : int(i) - 9999); }
long rampIndex(float v)
{
    const long s = std::lround(double(v) * 32768.0);
    return s < 0 ? s + 10000 : s + 9999;
}

TEST(FeedTiming, ALateFeedNeitherSkipsNorRepeatsWhatTheRingStillHeld)
{
    // Feeds every 800 frames of device time, except that one feed comes `late` frames late.
    // While the ring holds out, the music must go on frame for frame; when it runs dry, the
    // device plays silence and the music goes on as far into the track as time has passed.
    struct Case {
        uint64_t late;
        bool runsDry;
    };
    // 9000: a 190 ms frame; 23400: the ring is down to a part of the kept buffer.
    const Case cases[] = {{2000, false}, {9000, false}, {23400, false}, {30000, true}};
    Sound savedGame = gameTrack;
    const MusicSelection savedSelection = musicSelection;
    std::vector<int16_t> samples(20000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = rampSample(i);
    for (const Case& c : cases) {
        gameTrack = Sound{samples.data(), samples.size(), samples.size(), true};
        SimulatedDevice device;
        uint64_t nextFeed = 0;
        bool delayed = false;
        for (uint64_t time = 0; time < 96000; time += 240) {
            for (; nextFeed <= time; nextFeed += 800) {
                musicSelection = nextFeed < 8000 ? MusicSelection::None : MusicSelection::Game;
                if (!delayed && nextFeed >= 40000) {
                    delayed = true;
                    nextFeed += c.late;
                    break;
                }
                feedMusic(device.out);
            }
            device.period();
        }
        const std::vector<float>& handed = device.handed;

        size_t frame = 0;
        while (frame < handed.size() && handed[frame] == 0.0f) ++frame;
        ASSERT_LT(frame, handed.size());
        long expected = rampIndex(handed[frame]);
        size_t silent = 0;
        for (; frame < handed.size(); ++frame) {
            if (handed[frame] == 0.0f) {
                ++silent;
                continue;
            }
            // After silence, the track has moved on by the silence's length.
            expected = (expected + long(silent)) % 20000;
            silent = 0;
            ASSERT_EQ(rampIndex(handed[frame]), expected) << "late " << c.late << ", frame " << frame;
            expected = (expected + 1) % 20000;
        }
        size_t silentFrames = 0;
        for (size_t k = 12000; k < handed.size(); ++k) silentFrames += handed[k] == 0.0f;
        EXPECT_EQ(silentFrames > 0, c.runsDry) << "late " << c.late;
    }
    gameTrack = savedGame;
    musicSelection = savedSelection;
}

} // namespace
