// The Windows half of the sound-path check under Wine (wine_sound_path.sh runs it twice around
// a recorder on a private PulseAudio null sink):
//   sound_path_player play TRACK      plays TRACK through the audio engine as the game feeds
//                                     music: one second of silence, then 7.5 s of the looping
//                                     track, one feed per 1/60 s step
//   sound_path_player compare WAV TRACK
//                                     compares the recording with TRACK as decoded here, frame
//                                     for frame, as the Linux sound-path test does
// Exit status 0 when it worked, 1 when the check failed, 2 on bad arguments.
#include "audio/audio_output.h"
#include "audio/music.h"
#include "audio/sound.h"
#include "platform/platform.h"
#include "platform/win32/wasapi_device.h"
#include "platform/windows.h"
#include "../audio/recorded_music.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

int play(const char* path)
{
    startAudio();
    if (audioOutput.device != &wasapiAudioDevice) {
        std::printf("the audio engine did not reach the sound server (device: %s)\n",
                    audioOutput.device ? audioOutput.device->name : "none");
        stopAudio();
        return 1;
    }
    std::printf("stream: %s, period %u frames, buffer %u frames\n",
                wasapiLowLatency(audioOutput.stream) ? "low-latency" : "ordinary",
                wasapiPeriodFrames(audioOutput.stream), audioOutput.deviceBufferBytes / 8);
    gameTrack = decodeMp3(path);
    gameTrack.looping = true;
    if (gameTrack.frameCount == 0) {
        stopAudio();
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(1000000000 / 60));
    Clock::time_point next = Clock::now();
    musicSelection = MusicSelection::None;
    for (int i = 0; i < 60 + 450; ++i) {
        if (i == 60) musicSelection = MusicSelection::Game;
        feedMusic();
        next += step;
        std::this_thread::sleep_until(next);
    }
    const uint64_t refused = wasapiRefusedBuffers(audioOutput.stream);
    stopAudio();
    releaseSound(gameTrack);
    if (refused > 0) std::printf("the engine refused %llu device buffers\n", static_cast<unsigned long long>(refused));
    return refused == 0 ? 0 : 1;
}

int compare(const char* wav, const char* path)
{
    Sound track = decodeMp3(path);
    uint32_t rate = 0;
    const std::vector<float> recorded = recorded_music::readFloatWav(wav, rate);
    if (recorded.empty() || track.frameCount == 0) {
        std::printf("nothing to compare: %zu recorded frames, %llu track frames\n", recorded.size() / 2,
                    static_cast<unsigned long long>(track.frameCount));
        return 1;
    }
    const recorded_music::Match m = recorded_music::matchRecording(recorded, track.samples, track.frameCount);
    std::printf("recorded %zu frames at %u Hz: %zu frames of music, %zu breaks, %zu lost frames, "
                "%zu unequal channels, correlation %.6f\n",
                recorded.size() / 2, rate, m.musicFrames, m.breaks, m.lostFrames, m.unequalChannels, m.correlation);
    for (const auto& b : m.firstBreaks) std::printf("  break at frame %zu: the track jumps %lld frames\n", b.frame, b.jump);
    // 7.5 s of music were fed; the server may take a moment to start the stream.
    const bool whole = rate == 48000 && m.breaks == 0 && m.lostFrames == 0 && m.unequalChannels == 0 &&
                       m.musicFrames > 6u * 48000 && m.correlation > 0.9999;
    releaseSound(track);
    return whole ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    installWin32Services();
    installWin32AudioBackends();
    if (argc == 3 && !std::strcmp(argv[1], "play")) return play(argv[2]);
    if (argc == 4 && !std::strcmp(argv[1], "compare")) return compare(argv[2], argv[3]);
    std::fprintf(stderr, "usage: sound_path_player play TRACK | compare WAV TRACK\n");
    return 2;
}
