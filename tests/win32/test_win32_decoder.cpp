// MP3 decoding through Media Foundation: the shipped kind of file (48 kHz mono) decodes whole
// and gapless, and a file the reader cannot deliver as 48 kHz mono is either converted to
// that or reported and left empty, never played at its own rate. Missing and non-MP3 files
// give empty tracks with one line naming them.
#include "audio/sound.h"
#include "platform/win32/mf_decoder.h"
#include "support/decoder_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST(MediaFoundationDecoder, Mono48kDecodesWholeAndGapless)
{
    // One MP3 frame of a tone: the encoder's delay and padding are trimmed.
    Sound sound = decodeMp3(audioFixture("frames1152_mono48k.mp3").c_str(), &mediaFoundationDecoder);
    EXPECT_EQ(sound.frameCount, 1152u);
    EXPECT_EQ(sound.playPosition, 1152u);
    EXPECT_FALSE(sound.looping);
    EXPECT_GT(peakOf(sound), 18000);
    releaseSound(sound);
}

TEST(MediaFoundationDecoder, AnotherRateIsConvertedOrReportedNeverPlayedAsItIs)
{
    // lame stored both at 32 kHz (its choice for these bit rates): 0.5 s of stereo and 3 s of
    // mono, which are 24000 and 144000 frames at 48 kHz when converted.
    struct Case {
        const char* file;
        double seconds;
    };
    const Case cases[] = {{"tone_stereo44k.mp3", 0.5}, {"music_mono48k.mp3", 3.0}};
    for (const Case& c : cases) {
        const std::string path = audioFixture(c.file);
        testing::internal::CaptureStderr();
        Sound sound = decodeMp3(path.c_str(), &mediaFoundationDecoder);
        const std::string said = testing::internal::GetCapturedStderr();
        if (sound.frameCount == 0) {
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_NE(said.find(path), std::string::npos) << said;
            EXPECT_NE(said.find("from 32000 Hz"), std::string::npos) << said;
        } else {
            EXPECT_NEAR(double(sound.frameCount), c.seconds * 48000, 48.0) << c.file;
            EXPECT_GT(peakOf(sound), 8000) << c.file;
        }
        releaseSound(sound);
    }
}

TEST(MediaFoundationDecoder, MissingAndNonMp3FilesGiveEmptyTracksWithOneLine)
{
    expectMissingAndNonMp3FilesGiveEmptyTracks(&mediaFoundationDecoder);
}

} // namespace
