// Plays an MP3 through the game's real audio path (platform device, ring, audio thread,
// feedMusic once per 1/60 s step) for a given time, then prints what the device reported.
// Used by the scripts beside it: play_under_stress.sh records the result through a sound server.
//   korvantide-play-music FILE SECONDS
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "audio/audio_output.h"
#include "audio/music.h"
#include "platform/alsa/alsa_device.h"
#include "platform/linux.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE SECONDS\n", argv[0]);
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    installPosixServices();
    installAudioBackends();
    startAudio();
    gameTrack = decodeMp3(argv[1]);
    gameTrack.looping = true;
    if (gameTrack.frameCount == 0) return 1;
    musicSelection = 2;

    const long stepNs = 1000000000L / 60;
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    const long steps = long(seconds * 60.0);
    for (long i = 0; i < steps; ++i) {
        feedMusic();
        next.tv_nsec += stepNs;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    const bool alsa = audioOutput.device == platform.audioDevice;
    std::printf("device %s period %u buffer %u frames underruns %llu\n",
                alsa ? "alsa" : "fallback", alsa ? alsaPeriodFrames(audioOutput.stream) : 0,
                audioOutput.deviceBufferBytes / 8,
                (unsigned long long)(alsa ? alsaUnderruns(audioOutput.stream) : 0));
    stopAudio();
    releaseSound(gameTrack);
    return 0;
}
