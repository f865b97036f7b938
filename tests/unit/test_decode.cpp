// MP3 decoding: the growth of the decode buffer, decodeMp3 over a scripted decoder (odd byte
// counts, failures), and real decodes of small fixtures through mpg123.
#include "audio/sound.h"
#include "platform/decoder.h"
#include "platform/mpg123/mpg123_decoder.h"
#include "support/decoder_checks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

TEST(DecodeBuffer, GrowsInWholeStepsUntilEachChunkFits)
{
    struct Case {
        std::vector<size_t> chunks;
        size_t capacity;
    };
    const Case cases[] = {
        {{2304}, 65536},                  // one MP3 frame of mono s16
        {{65536}, 65536},                 // fills the first step exactly
        {{65536, 2}, 131072},             // the next chunk needs the next step
        {{200000}, 262144},               // one large chunk takes as many steps as it needs
        {{65535, 1, 1}, 131072},
        {{0}, 0},
    };
    for (const Case& c : cases) {
        DecodedBytes buffer;
        size_t total = 0;
        for (size_t n : c.chunks) {
            std::vector<uint8_t> chunk(n, uint8_t(total + 7));
            ASSERT_TRUE(appendDecodedBytes(buffer, chunk.data(), n));
            total += n;
        }
        EXPECT_EQ(buffer.used, total);
        EXPECT_EQ(buffer.capacity, c.capacity) << "first chunk " << c.chunks[0];
        if (total > 0) {
            EXPECT_EQ(buffer.data[total - 1], uint8_t(total - c.chunks.back() + 7));
        }
        std::free(buffer.data);
    }
}

// A decoder that plays back a script of chunk sizes (bytes counting up), then an end or a failure.
struct Script {
    std::vector<size_t> chunks;
    DecodeStatus last = DecodeStatus::End;
    bool openFails = false;
    size_t next = 0;
    std::vector<uint8_t> bytes;
    int closes = 0;
};
Script script;

DecoderStream* scriptOpen(const char*, uint32_t, std::string& error)
{
    if (script.openFails) {
        error = "no such file";
        return nullptr;
    }
    return reinterpret_cast<DecoderStream*>(&script);
}
DecodeStatus scriptRead(DecoderStream*, const uint8_t** data, size_t* bytes)
{
    if (script.next == script.chunks.size()) return script.last;
    script.bytes.resize(script.chunks[script.next++]);
    for (size_t i = 0; i < script.bytes.size(); ++i) script.bytes[i] = uint8_t(i);
    *data = script.bytes.data();
    *bytes = script.bytes.size();
    return DecodeStatus::Chunk;
}
void scriptClose(DecoderStream*) { ++script.closes; }
const DecoderOps scripted = {"script", scriptOpen, scriptRead, scriptClose};

TEST(DecodeMp3, CountsWholeFramesAndStandsAtTheEnd)
{
    struct Case {
        std::vector<size_t> chunks;
        DecodeStatus last;
        uint64_t frames;
    };
    const Case cases[] = {
        {{2304, 2304}, DecodeStatus::End, 2304},
        {{1001}, DecodeStatus::End, 500},               // the odd last byte is no frame
        {{2304, 100}, DecodeStatus::Failed, 1202},      // a failed read keeps what came before
        {{}, DecodeStatus::End, 0},
    };
    for (const Case& c : cases) {
        script = Script{};
        script.chunks = c.chunks;
        script.last = c.last;
        Sound sound = decodeMp3("track.mp3", &scripted);
        EXPECT_EQ(sound.frameCount, c.frames);
        EXPECT_EQ(sound.playPosition, c.frames);
        EXPECT_FALSE(sound.looping);
        EXPECT_EQ(script.closes, 1);
        if (c.frames > 0) {
            EXPECT_EQ(sound.samples[1], int16_t(0x0302));  // bytes 2 and 3, little-endian
        }
        releaseSound(sound);
    }
}

TEST(DecodeMp3, AFileThatDoesNotOpenGivesAnEmptyTrackAndOneLine)
{
    script = Script{};
    script.openFails = true;
    testing::internal::CaptureStderr();
    Sound sound = decodeMp3("missing.mp3", &scripted);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sound.samples, nullptr);
    EXPECT_EQ(sound.frameCount, 0u);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    EXPECT_NE(said.find("missing.mp3"), std::string::npos) << said;
    EXPECT_EQ(script.closes, 0);
}


TEST(Mpg123Decoder, DeliversMono48kWhateverTheFileIsGapless)
{
    // Mono 48 kHz decodes sample for sample: the encoder's delay and padding are trimmed.
    Sound mono = decodeMp3(audioFixture("frames1152_mono48k.mp3").c_str(), &mpg123Decoder);
    EXPECT_EQ(mono.frameCount, 1152u);
    EXPECT_EQ(mono.playPosition, 1152u);
    // The tone is there (lame at 64 kbit/s keeps a 440 Hz sine near its -3 dB peak).
    EXPECT_GT(peakOf(mono), 18000);
    releaseSound(mono);

    // Stereo 44.1 kHz: 22050 frames become about 24000 at 48 kHz, channels mixed to one.
    Sound stereo = decodeMp3(audioFixture("tone_stereo44k.mp3").c_str(), &mpg123Decoder);
    EXPECT_NEAR(double(stereo.frameCount), 24000.0, 48.0);
    EXPECT_GT(peakOf(stereo), 8000);
    releaseSound(stereo);
}

TEST(Mpg123Decoder, MissingAndNonMp3FilesGiveEmptyTracksWithOneLine)
{
    expectMissingAndNonMp3FilesGiveEmptyTracks(&mpg123Decoder);
}

} // namespace
