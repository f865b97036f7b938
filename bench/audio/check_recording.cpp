// Compares a recording of the game's output with the track that was played: how much of it is
// the music frame for frame, and how often the music broke off (a gap, a skip or a repeat).
//   korvantide-check-recording TRACK.mp3 RECORDING.wav     exit 0 when nothing broke off
#include <cstdio>

#include "audio/sound.h"
#include "platform/mpg123/mpg123_decoder.h"
#include "recorded_music.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TRACK.mp3 RECORDING.wav\n", argv[0]);
        return 2;
    }
    Sound track = decodeMp3(argv[1], &mpg123Decoder);
    uint32_t rate = 0;
    const std::vector<float> recorded = recorded_music::readFloatWav(argv[2], rate);
    if (track.frameCount == 0 || recorded.empty()) {
        std::fprintf(stderr, "nothing to compare (track %llu frames, recording %zu samples)\n",
                     (unsigned long long)track.frameCount, recorded.size());
        return 2;
    }
    const recorded_music::Match m = recorded_music::matchRecording(recorded, track.samples, track.frameCount);
    const double seconds = 1.0 / 48000.0;
    std::printf("recorded %.2f s at %u Hz; music from %.2f s to %.2f s\n", double(recorded.size() / 2) * seconds,
                rate, double(m.firstFrame) * seconds, double(m.lastFrame) * seconds);
    std::printf("music frame for frame: %.2f s; breaks %zu; frames that are not the music %zu; "
                "unequal channels %zu; correlation %.6f\n",
                double(m.musicFrames) * seconds, m.breaks, m.lostFrames, m.unequalChannels, m.correlation);
    // Each break by its kind: frames put into the music (silence or not), music left out, or
    // music played twice; a period's worth is 240 frames.
    for (const auto& b : m.firstBreaks) {
        std::printf("  gap at %.3f s of the recording (%.3f s after the music's first frame): ",
                    double(b.frame) * seconds, double(b.frame - m.firstFrame) * seconds);
        const long long resumed = b.jump + (long long)b.unmatched;  // the track's move across the gap
        if (b.unmatched > 0)
            std::printf("%zu frames (%.1f ms) of %s, ", b.unmatched, double(b.unmatched) * seconds * 1000,
                        b.silent ? "silence" : "sound that is not the music");
        if (resumed == 0)
            std::printf("then the music goes on where it stopped\n");
        else if (b.jump > 0)
            std::printf("%lld frames (%.1f ms) of the music left out\n", b.jump, double(b.jump) * seconds * 1000);
        else if (resumed < 0)
            std::printf("%lld frames (%.1f ms) of the music played again\n", -resumed, double(-resumed) * seconds * 1000);
        else
            std::printf("then the music goes on %lld frames later\n", resumed);
    }
    releaseSound(track);
    return m.breaks == 0 && m.lostFrames == 0 ? 0 : 1;
}
