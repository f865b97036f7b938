// Sound effects: mixed at their volume over the music, in the kept part of the ring as well as
// in the run; the voice cap; an effect ending inside a run; files that are missing or wrong;
// how soon an effect is heard; that the audio thread never takes a half-mixed frame; and the
// device's fill target that grows when the queue runs low.
#include "audio/audio_output.h"
#include "audio/effects.h"
#include "audio/music.h"
#include "platform/posix/posix_services.h"
#include "support/capture_device.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

float level(int sample) { return float(sample) * 3.0517578e-5f; }

// Sample i of a test effect is base + i: a frame tells which effect frame it holds.
struct TestEffect {
    std::vector<int16_t> samples;
    TestEffect(size_t frames, int base) : samples(frames)
    {
        for (size_t i = 0; i < frames; ++i) samples[i] = int16_t(base + int(i));
    }
    Sound sound() { return Sound{samples.data(), samples.size(), 0, false}; }
};

// Saves and restores what the tests replace: the effects, the mixer, the tracks and selection.
struct EffectState : testing::Test {
    Sound savedEffects[soundEffectCount];
    EffectMixer savedMixer = effectMixer;
    Sound savedIntro = introTrack, savedGame = gameTrack;
    MusicSelection savedSelection = musicSelection;
    void SetUp() override
    {
        for (size_t i = 0; i < soundEffectCount; ++i) {
            savedEffects[i] = effectSounds[i];
            effectSounds[i] = Sound{};
        }
        effectMixer = EffectMixer{};
    }
    void TearDown() override
    {
        for (size_t i = 0; i < soundEffectCount; ++i) effectSounds[i] = savedEffects[i];
        effectMixer = savedMixer;
        introTrack = savedIntro;
        gameTrack = savedGame;
        musicSelection = savedSelection;
    }
};

// A mapped ring with no thread: a kept part of 480 frames, a period of 240.
struct EffectFeed : EffectState {
    AudioOutput out;
    std::vector<int16_t> music = std::vector<int16_t>(48000, 1000);
    void SetUp() override
    {
        EffectState::SetUp();
        ASSERT_TRUE(mapRing(out, &posixMirrorMemory));
        out.deviceBufferBytes = 480 * 8;
        out.periodBytes = 240 * 8;
        gameTrack = Sound{music.data(), music.size(), 0, true};
        musicSelection = MusicSelection::Game;
    }
    void TearDown() override
    {
        unmapRing(out);
        EffectState::TearDown();
    }
    float left(uint32_t byteCounter) const
    {
        // Runs may have been written through the mirror view: keep the compiler from moving
        // this read above those writes.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        float v;
        std::memcpy(&v, out.ringView + (byteCounter & (out.ringSize - 1)), 4);
        return v;
    }
    float right(uint32_t byteCounter) const { return left(byteCounter + 4); }
    // As after an earlier feed: `ahead` frames of music written past readPos, claimed up to
    // `claimed` frames past it.
    void writtenAhead(uint32_t read, uint32_t ahead, uint32_t claimed)
    {
        out.readPos = read;
        out.committedEnd = read;
        out.writePos = read;
        out.claimedEnd = read;
        musicSelection = MusicSelection::Game;
        feedMusic(out);  // fills the ring with music from readPos on
        out.writePos = read + ahead * 8;
        out.committedEnd = read + claimed * 8;
        out.claimedEnd = read + claimed * 8;
    }
};

TEST_F(EffectFeed, StartsInTheKeptPartAtItsVolumeOverTheMusic)
{
    TestEffect swing(3000, 1);
    effectSounds[size_t(SoundEffect::Swing)] = swing.sound();
    const float vol = effectVolume(SoundEffect::Swing);
    struct Case {
        const char* what;
        uint32_t read;
        uint32_t claimed;     // frames past readPos the audio thread is copying
        uint32_t firstFrame;  // frames past readPos where the effect must start
        int requests;
    };
    const Case cases[] = {
        {"one period past the read position", 8000, 0, 240, 1},
        {"past what the audio thread is copying", 8000, 400, 400, 1},
        {"asked for twice in a step: one sound", 8000, 0, 240, 2},
        {"counters wrapping past 2^32", 0u - 1000u, 0, 240, 1},
    };
    for (const Case& c : cases) {
        effectMixer = EffectMixer{};
        writtenAhead(c.read, 24000, c.claimed);
        for (int r = 0; r < c.requests; ++r) playEffect(SoundEffect::Swing);
        feedMusic(out);
        ASSERT_EQ(effectMixer.voiceCount, 1u) << c.what;
        // Through the kept part (480 frames) and on into the new run, frame for frame.
        const float musicLevel = level(1000);
        for (uint32_t f = 0; f < 2000; ++f) {
            const uint32_t at = c.read + f * 8;
            const float effect = f < c.firstFrame ? 0.0f : level(int(f - c.firstFrame) + 1) * vol;
            ASSERT_EQ(left(at), musicLevel + effect) << c.what << ", frame " << f;
            ASSERT_EQ(right(at), left(at)) << c.what << ", frame " << f;
        }
    }
}

TEST_F(EffectFeed, EndsInsideARunAndThenRetires)
{
    TestEffect tick(100, 1);
    effectSounds[size_t(SoundEffect::StoryTick)] = tick.sound();
    writtenAhead(0, 24000, 0);
    playEffect(SoundEffect::StoryTick);
    feedMusic(out);
    const uint32_t start = effectMixer.voices[0].position;
    EXPECT_NE(left(start + 99 * 8), level(1000));
    for (uint32_t f = 100; f < 3000; ++f) ASSERT_EQ(left(start + f * 8), level(1000)) << "frame " << f;
    // Once its frames are all behind the next run, the voice is gone.
    out.readPos = start + 4000 * 8;
    out.committedEnd = out.readPos.load();
    feedMusic(out);
    EXPECT_EQ(effectMixer.voiceCount, 0u);
}

TEST_F(EffectFeed, TheVoiceCapEndsTheOldest)
{
    // Nine long effects, one a step; effect k's samples are all 2^k, so a frame's level tells
    // which voices are in it.
    static_assert(effectVoiceCap == 8);
    std::vector<std::vector<int16_t>> samples;
    for (int k = 0; k < 9; ++k) {
        samples.emplace_back(20000, int16_t(1 << k));
        effectSounds[size_t(k)] = Sound{samples.back().data(), 20000, 0, false};
    }
    music.assign(music.size(), 0);
    writtenAhead(0, 24000, 0);
    for (int k = 0; k < 9; ++k) {
        playEffect(SoundEffect(k));
        feedMusic(out);
        if (k == 8) break;
        out.readPos += 800 * 8;  // a step's worth played
        out.committedEnd = out.readPos.load();
    }
    ASSERT_EQ(effectMixer.voiceCount, effectVoiceCap);
    EXPECT_EQ(effectMixer.voices[0].id, SoundEffect(1));
    EXPECT_EQ(effectMixer.voices[7].id, SoundEffect(8));
    // Far into the last run every voice but the first still sounds, each at its own volume.
    const uint32_t at = out.writePos.load() - 23900 * 8;  // 100 frames into the last run
    float expected = 0.0f;
    for (int k = 1; k < 9; ++k) expected += level(1 << k) * effectVolume(SoundEffect(k));
    EXPECT_NEAR(left(at), expected, 1e-6f);
}

TEST_F(EffectFeed, IsHeardSoonerThanAChangeOfMusic)
{
    // A device of 240-frame periods and a 480-frame buffer played period by period, fed every
    // 800 frames. An effect asked for at a feed is heard after the device's queue and one
    // period at most; a change of track waits for the kept part as well (up to two buffers).
    TestEffect swing(2000, 1);
    effectSounds[size_t(SoundEffect::Swing)] = swing.sound();
    music.assign(music.size(), 0);
    uint64_t worst = 0;
    for (uint64_t phase = 0; phase < 800; phase += 40) {
        setCaptureSettings({240, 480, false});
        AudioOutput device;
        ASSERT_TRUE(mapRing(device, &posixMirrorMemory));
        std::string error;
        device.stream = captureAudioDevice.open(48000, error);
        device.device = &captureAudioDevice;
        device.deviceBufferBytes = 480 * 8;
        device.periodBytes = 240 * 8;
        effectMixer = EffectMixer{};
        std::vector<float> handed;
        uint64_t askedAt = 0, nextFeed = phase;
        bool asked = false;
        for (uint64_t time = 0; time < 24000; time += 240) {
            for (; nextFeed <= time; nextFeed += 800) {
                if (!asked && nextFeed >= 12000) {
                    playEffect(SoundEffect::Swing);
                    asked = true;
                    askedAt = time;
                }
                feedMusic(device);
            }
            serviceDevice(device, 480);
            const std::vector<float> taken = takeCapturedSamples(device.stream);
            for (size_t k = 0; k < taken.size(); k += 2) handed.push_back(taken[k]);
            captureConsume(device.stream, 240);
        }
        captureAudioDevice.close(device.stream);
        unmapRing(device);
        size_t first = askedAt;
        while (first < handed.size() && handed[first] == 0.0f) ++first;
        ASSERT_LT(first, handed.size()) << "never heard, phase " << phase;
        ASSERT_EQ(handed[first], level(1) * effectVolume(SoundEffect::Swing)) << "its first frame, phase " << phase;
        worst = std::max<uint64_t>(worst, first - askedAt);
    }
    RecordProperty("worstFramesBeforeHeard", int(worst));
    EXPECT_LE(worst, 480u + 240u);
}

TEST_F(EffectFeed, TheKeptWindowHoldsOffTheAudioThreadUntilItIsComplete)
{
    // The audio thread's pass waits while the window is open and then takes the whole addition.
    setCaptureSettings({240, 480, false});
    std::string error;
    out.stream = captureAudioDevice.open(48000, error);
    out.device = &captureAudioDevice;
    writtenAhead(0, 24000, 0);
    beginWrite(out);
    const KeptWindow window = beginKeptWrite(out);
    ASSERT_EQ(window.position, 240u * 8);
    ASSERT_EQ(window.frames, 240u);
    std::atomic<bool> serviced{false};
    std::thread audio([&] {
        serviceDevice(out, 480);
        serviced = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(serviced) << "the audio thread claimed frames while they were being added to";
    for (uint32_t f = 0; f < window.frames; ++f) {
        window.destination[2 * f] += 1.0f;
        window.destination[2 * f + 1] += 1.0f;
    }
    endKeptWrite(out);
    audio.join();
    const std::vector<float> played = takeCapturedSamples(out.stream);
    ASSERT_EQ(played.size(), 2u * 480);
    for (size_t f = 0; f < 480; ++f) ASSERT_EQ(played[2 * f], level(1000) + (f >= 240 ? 1.0f : 0.0f)) << f;
    captureAudioDevice.close(out.stream);
    out.stream = nullptr;
}

TEST_F(EffectState, TheAudioThreadNeverTakesAHalfMixedFrame)
{
    // The real audio thread on a device paced by the clock, 1 ms periods; the main thread feeds
    // silence every half millisecond and asks for an effect whenever the last one has been
    // claimed. Every effect in what the device got must be whole: frames 1 to N in order, both
    // channels alike.
    TestEffect swing(300, 1);
    effectSounds[size_t(SoundEffect::Swing)] = swing.sound();
    const float vol = effectVolume(SoundEffect::Swing);
    Platform saved = platform;
    platform.audioDevice = &captureAudioDevice;
    platform.fallbackAudioDevice = nullptr;
    platform.mirrorMemory = &posixMirrorMemory;
    setCaptureSettings({48, 480, true});
    AudioOutput out;
    startAudio(out);
    ASSERT_TRUE(out.thread.joinable());
    musicSelection = MusicSelection::None;
    uint32_t lastEnd = 0;
    int asked = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) {
        const bool ask = asked == 0 || int32_t(out.readPos.load() - lastEnd) > 0;
        if (ask) {
            playEffect(SoundEffect::Swing);
            ++asked;
        }
        feedMusic(out);
        if (ask) lastEnd = effectMixer.voices[effectMixer.voiceCount - 1].position + 300 * 8;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const std::vector<float> played = takeCapturedSamples(out.stream);
    stopAudio(out);
    platform = saved;

    size_t whole = 0;
    for (size_t f = 0; f < played.size() / 2;) {
        if (played[2 * f] == 0.0f) {
            ++f;
            continue;
        }
        // (the last one may still have been on its way when the test stopped)
        for (int i = 1; i <= 300 && f < played.size() / 2; ++i, ++f) {
            ASSERT_EQ(played[2 * f], level(i) * vol) << "effect " << whole << ", its frame " << i;
            ASSERT_EQ(played[2 * f + 1], played[2 * f]) << "effect " << whole << ", its frame " << i;
        }
        ++whole;
    }
    RecordProperty("wholeEffects", int(whole));
    EXPECT_GT(whole, 20u) << "of " << asked << " asked for";
}

TEST(EffectFiles, AMissingOrWrongFileIsOneLineAndSilence)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "korvantide-effects-test";
    std::filesystem::create_directories(dir);
    auto wav = [&](const char* name, uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, size_t frames) {
        std::ofstream f(dir / name, std::ios::binary);
        auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
        const uint32_t bytes = uint32_t(frames * channels * bits / 8);
        f.write("RIFF", 4);
        u32(36 + bytes);
        f.write("WAVEfmt ", 8);
        u32(16);
        u16(format);
        u16(channels);
        u32(rate);
        u32(rate * channels * bits / 8);
        u16(uint16_t(channels * bits / 8));
        u16(bits);
        f.write("data", 4);
        u32(bytes);
        for (uint32_t i = 0; i < bytes / 2; ++i) u16(uint16_t(i * 7));
        return (dir / name).string();
    };
    std::ofstream(dir / "text.wav") << "not a sound";
    struct Case {
        const char* what;
        std::string path;
        uint64_t frames;  // 0: silent, with one line
    };
    const Case cases[] = {
        {"a mono 16-bit 48 kHz file", wav("good.wav", 1, 1, 48000, 16, 1234), 1234},
        {"a missing file", (dir / "missing.wav").string(), 0},
        {"text", (dir / "text.wav").string(), 0},
        {"stereo", wav("stereo.wav", 1, 2, 48000, 16, 100), 0},
        {"44.1 kHz", wav("slow.wav", 1, 1, 44100, 16, 100), 0},
        {"8-bit", wav("byte.wav", 1, 1, 48000, 8, 100), 0},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        Sound s = readEffectFile(c.path.c_str());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.frameCount, c.frames) << c.what;
        EXPECT_EQ(s.playPosition, 0u) << c.what;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), c.frames ? 0 : 1) << c.what << ": " << said;
        if (c.frames) {
            EXPECT_EQ(s.samples[5], 35) << c.what;
        }
        releaseSound(s);
    }
    std::filesystem::remove_all(dir);
}

TEST_F(EffectFeed, ASilentEffectAddsNothing)
{
    // Its file was missing: asking for it starts no voice and the run holds the music alone.
    writtenAhead(0, 24000, 0);
    playEffect(SoundEffect::ZombieFalls);
    feedMusic(out);
    EXPECT_EQ(effectMixer.voiceCount, 0u);
    for (uint32_t f = 0; f < 2000; ++f) ASSERT_EQ(left(f * 8), level(1000));
}

} // namespace
