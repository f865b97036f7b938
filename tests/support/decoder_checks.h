// Checks that every MP3 decoder back-end must pass, shared by the Linux decoder's tests and the
// Windows decoder's: the fixture files, a track's peak, and what a missing or non-MP3 file gives.
#pragma once
#include "audio/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

inline std::string audioFixture(const char* name) { return std::string(KORVANTIDE_FIXTURE_DIR) + "/audio/" + name; }

inline int peakOf(const Sound& sound)
{
    int peak = 0;
    for (uint64_t i = 0; i < sound.frameCount; ++i) peak = std::max(peak, std::abs(int(sound.samples[i])));
    return peak;
}

// A missing file and a file that is not MPEG audio each give an empty track and one line on
// stderr that names the file.
inline void expectMissingAndNonMp3FilesGiveEmptyTracks(const DecoderOps* decoder)
{
    const std::string notMp3 = testing::TempDir() + "korvantide_not.mp3";
    FILE* f = std::fopen(notMp3.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("{ this: 'is JSON5, not MPEG audio' }\n", f);
    std::fclose(f);
    for (const std::string& path : {audioFixture("no_such_track.mp3"), notMp3}) {
        testing::internal::CaptureStderr();
        Sound sound = decodeMp3(path.c_str(), decoder);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(sound.frameCount, 0u) << path;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(path), std::string::npos) << said;
        releaseSound(sound);
    }
    std::remove(notMp3.c_str());
}
