// The Windows sound path without a sound server: the audio engine finds no endpoint, and the
// output falls back to the clock-paced null device with one line, so the music clock runs on.
// (With a server, tests/win32/wine_sound_path.sh records the real path.)
#include "audio/audio_output.h"
#include "platform/null/null_device.h"
#include "platform/platform.h"
#include "platform/win32/wasapi_device.h"
#include "platform/windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace {

TEST(Win32Audio, NoEndpointFallsBackToTheSilentDeviceWithOneLine)
{
    const Platform saved = platform;
    installWin32AudioBackends();
    AudioOutput out;
    testing::internal::CaptureStderr();
    startAudio(out);
    const std::string said = testing::internal::GetCapturedStderr();
    if (out.device == &wasapiAudioDevice) {
        stopAudio(out);
        platform = saved;
        GTEST_SKIP() << "this machine has an audio endpoint";
    }
    EXPECT_EQ(out.device, &nullAudioDevice);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("no sound device"), std::string::npos) << said;
    uint32_t played = 0;
    for (int i = 0; i < 1000 && played < 4800; ++i) {  // 100 ms of play, waited for up to 5 s
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        played += beginWrite(out).framesPlayed;
    }
    EXPECT_GE(played, 4800u);
    stopAudio(out);
    EXPECT_EQ(out.ringView, nullptr);
    platform = saved;
}

} // namespace
