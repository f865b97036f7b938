// Decoding the two music tracks: decodeMp3 (libmpg123 into the growing buffer) against the
// mpg123 command-line decoder producing the same format (mono s16 at 48 kHz) into /dev/null,
// both in one run. compare_decode.sh runs this and prints the ratio.
//   bench_audio_decode [benchmark flags] [FILE...]   (default: the data folder's two tracks)
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "platform/mpg123/mpg123_decoder.h"

extern char** environ;

namespace {

std::vector<std::string> tracks;

void decodeTracks(benchmark::State& state)
{
    uint64_t frames = 0;
    for (auto _ : state) {
        for (const std::string& path : tracks) {
            Sound sound = decodeMp3(path.c_str(), &mpg123Decoder);
            frames += sound.frameCount;
            benchmark::DoNotOptimize(sound.samples);
            releaseSound(sound);
        }
    }
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
}

void mpg123CommandLine(benchmark::State& state)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        for (const std::string& path : tracks) {
            std::string args[] = {"mpg123", "-q", "-m", "-r", "48000", "-e", "s16", "-s", path};
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            pid_t pid;
            if (posix_spawnp(&pid, "mpg123", &actions, nullptr, argv.data(), environ) != 0) {
                state.SkipWithError("cannot run mpg123");
                break;
            }
            int status = 0;
            waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                state.SkipWithError("mpg123 failed");
                break;
            }
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

} // namespace

BENCHMARK(decodeTracks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(mpg123CommandLine)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) tracks.push_back(argv[i]);
    if (tracks.empty()) {
        tracks.push_back(std::string(KORVANTIDE_DATA_DIR) + "/intro.mp3");
        tracks.push_back(std::string(KORVANTIDE_DATA_DIR) + "/zombiegame.mp3");
    }
    for (const std::string& t : tracks) {
        if (access(t.c_str(), R_OK) != 0) {
            std::fprintf(stderr, "bench_audio_decode: cannot read %s\n", t.c_str());
            return 1;
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
